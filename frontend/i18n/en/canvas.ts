// Texts of the editing canvas and its hotspot type dialog.
export default {
  canvas: {
    select: 'Select',
    addInfo: 'Add Info hotspot',
    addNav: 'Add Nav hotspot',
    addUrl: 'Add URL hotspot',
    addLabel: 'Add label overlay',
    addMosaic: 'Add mosaic region (rectangle)',
    addMosaicPoly: 'Add mosaic region (polygon)',
    emptyTitle: 'Add panorama images to start',
    emptyHint: 'Import images via the "+" button in the left panel',
    mosaicHint: 'Drag to define rectangular region (Esc to cancel)',
    mosaicPolyHint: 'Click to add vertices, double-click or click first point to confirm (Esc to cancel)',
    placementHint: 'Click to place hotspot (Esc to cancel)',
    toolbar: 'Canvas tools',
    contextMenu: {
      addHotspot: 'Add hotspot',
      deleteHotspot: 'Delete selected hotspot',
    },
    addHotspotDialog: {
      title: 'Select hotspot type',
    },
    defaultInfoTitle: 'Info',
    defaultNavTitle: 'Go',
    defaultUrlTitle: 'Link',
    defaultMediaTitle: 'Media',
    defaultLabelTitle: 'Label',
  },
  hotspot: {
    types: {
      info: 'Info',
      nav: 'Navigation',
      url: 'URL',
      media: 'Media',
      label: 'Label Overlay',
    },
    typeInfo: 'Info (popup)',
    typeNav: 'Nav (scene jump)',
    typeUrl: 'URL (external link)',
    typeMedia: 'Media (image/video)',
    typeLabelOverlay: 'Label (always-visible text)',
  },
};
