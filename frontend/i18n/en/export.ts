// Texts of the export pipeline and its outcome.
export default {
  export: {
    cancelled: 'Cancelled',
    errorNoScenesOnMap:
      'A floor plan is configured, but no scenes have been placed on the map. Please place scenes on the map in the floor plan editor before exporting.',
    serverAuthWriteFailed:
      'Failed to write the server authentication config files. The output folder is incomplete and NO authentication is applied to it. Do not publish it — discard the folder, resolve the cause (free disk space, write permissions, etc.) and export again.',
    assetPictureFailed: 'Could not resize or re-encode the picture "{file}", so the export was stopped. ({cause})',
    assetMobileFailed: 'Could not make the mobile copy of the picture "{file}", so the export was stopped. ({cause})',
    assetThumbnailFailed: 'Could not make the thumbnail of the picture "{file}", so the export was stopped. ({cause})',
    mosaicBakeFailed: 'Could not bake the privacy mosaics of the scene "{scene}" into its panorama, so the export was stopped. ({error})',
    mosaicNotBakeable:
      'The scene "{scene}" has privacy mosaics, but its panorama is not a single stored image (cube faces or a web address), so they cannot be baked. Remove the mosaics or replace the panorama, then export again.',
    missingAssets: '⚠ These files are referenced but could not be exported: {files}',
    leftOutNotOnMap:
      '⚠ These scenes are not placed on a floor plan, so the export leaves them out, and with them the hotspots, guided-tour steps and widgets that lead to them: {scenes}',
    shapesMissing:
      '⚠ These custom shapes of hotspots are no longer in the shape library, so the exported tour draws a plain disc in their place: {shapes}',
    imageOptionsBrowser:
      'In the browser the pictures are exported as they are stored: image size, format, quality, mobile images and CPU usage apply only in the desktop app.',
    sizeAsStored: '(pictures as stored, in Base64)',
    leftOutNotOnMapDone: 'Left out, not placed on a floor plan: {scenes}',
  },
};
