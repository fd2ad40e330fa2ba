// Texts of the panorama correction and mosaic panel of the scene properties.
export default {
  scene: {
    panoEditSection: 'Panorama correction',
    panoEditHint: 'Correct image tilt with roll/pitch. The original image is not modified.',
    panoRoll: 'Roll (horizontal rotation)',
    panoPitch: 'Pitch (vertical tilt)',
    panoReset: 'Reset',
    mosaicSection: 'Mosaic regions',
    mosaicNone: 'No mosaic regions',
    mosaicAddHint: 'Drag on the preview to add',
    mosaicKind: 'Type',
    mosaicKindPixelate: 'Pixelate',
    mosaicKindBlur: 'Blur',
    mosaicKindSolid: 'Solid fill',
    mosaicStrength: 'Strength',
    mosaicBlockPx: '(block px)',
    mosaicColor: 'Fill color',
  },
};
