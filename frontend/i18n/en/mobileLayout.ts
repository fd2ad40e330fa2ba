export default {
  mobileLayout: {
    previewTitle: 'Mobile Layout Editor',
    portrait: 'Portrait',
    landscape: 'Landscape',
    width: 'Width',
    height: 'Height',
    sameAsPortrait: 'Use same settings as portrait',
    btnLayoutToggle: 'Switch PC/Mobile',
    displayModePopup: 'Popup',
    displayModePane: 'Pane',
    paneEdge: 'Pane position',
    paneEdgeTop: 'Top',
    paneEdgeBottom: 'Bottom',
    paneEdgeLeft: 'Left',
    paneEdgeRight: 'Right',
    paneOccupancy: 'Occupancy',
    popupButtonCorner: 'Button position',
    tabFloorPlan: 'Map',
    tabSceneMenu: 'Scenes',
  },
  skinLayout: {
    corners: { topLeft: '↖ Top left', topRight: '↗ Top right', bottomLeft: '↙ Bottom left', bottomRight: '↘ Bottom right' },
  },
  controlBar: {
    layoutToggleToPc: 'Switch to desktop view',
    layoutToggleToMobile: 'Switch to mobile view',
  },
};
