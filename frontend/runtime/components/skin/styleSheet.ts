// The runtime's fixed rules. Theme values never appear here: they reach the page as custom properties.

const ANGULAR_CLIP =
  'polygon(12px 0%, calc(100% - 12px) 0%, 100% 12px, 100% calc(100% - 12px), calc(100% - 12px) 100%, 12px 100%, 0% calc(100% - 12px), 0% 12px)';

export const FIXED_RULES = `
.skyweavejs-ui { font-family: var(--pano-font-family); color: var(--pano-color-on-surface); }
.skyweavejs-surface { background: var(--pano-color-surface); backdrop-filter: var(--pano-backdrop-blur); -webkit-backdrop-filter: var(--pano-backdrop-blur); border-radius: var(--pano-radius); border: var(--pano-border); box-shadow: var(--pano-shadow); }
.skyweavejs-btn { background: var(--pano-color-primary); color: #fff; border: none; border-radius: var(--pano-btn-radius); padding: 6px 12px; font-size: 12px; cursor: pointer; transition: background 150ms ease, transform 150ms ease; font: inherit; font-size: 12px; flex-shrink: 0; }
.skyweavejs-btn:hover { background: var(--pano-color-primary-hover); }
.skyweavejs-btn:active { transform: scale(0.96); }
.skyweavejs-btn.skyweavejs-btn-icon { width: 36px; height: 36px; display: inline-flex; align-items: center; justify-content: center; padding: 0; font-size: 18px; background: transparent; color: var(--pano-color-on-surface); border-radius: var(--pano-btn-radius); flex-shrink: 0; }
.skyweavejs-btn.skyweavejs-btn-icon:hover { background: var(--pano-color-primary); }
.skyweavejs-btn.skyweavejs-btn-icon.active { background: var(--pano-color-primary); color: #fff; }
.skyweavejs-select { background: var(--pano-color-primary); color: #fff; border: none; border-radius: var(--pano-btn-radius); padding: 6px 10px; font: inherit; font-size: 12px; cursor: pointer; max-width: 140px; flex-shrink: 0; }
.skyweavejs-select:hover { background: var(--pano-color-primary-hover); }

.skyweavejs-hotspot { cursor: pointer; user-select: none; -webkit-user-select: none; }
.skyweavejs-hotspot-inner { display: flex; align-items: center; justify-content: center; }
.skyweavejs-hotspot-svg { display: block; overflow: visible; }
.skyweavejs-hotspot-icon { width: 36px; height: 36px; border-radius: 50%; background: rgba(0,0,0,0.6); color: #fff; font-weight: bold; font-size: 16px; display: flex; align-items: center; justify-content: center; }
.skyweavejs-hotspot-label { position: absolute; white-space: nowrap; background: rgba(0,0,0,0.7); color: #fff; font-size: 12px; padding: 2px 6px; border-radius: 4px; pointer-events: none; }
.skyweavejs-hotspot-label--bottom { top: calc(100% + 4px); left: 50%; transform: translateX(-50%); }
.skyweavejs-hotspot-label--top { bottom: calc(100% + 4px); left: 50%; transform: translateX(-50%); }
.skyweavejs-hotspot-label--left { right: calc(100% + 4px); top: 50%; transform: translateY(-50%); }
.skyweavejs-hotspot-label--right { left: calc(100% + 4px); top: 50%; transform: translateY(-50%); }

@keyframes pano-pulse { 0% { transform: scale(1); } 50% { transform: scale(1.18); } 100% { transform: scale(1); } }
@keyframes pano-bounce { 0%, 100% { transform: translateY(0); } 50% { transform: translateY(-6px); } }
@keyframes pano-spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }
@keyframes pano-glow { 0%, 100% { filter: drop-shadow(0 0 4px var(--pano-color-primary)); } 50% { filter: drop-shadow(0 0 12px var(--pano-color-primary)); } }
.skyweavejs-hotspot[data-pano-anim="pulse"] .skyweavejs-hotspot-inner { animation: pano-pulse 2s ease-in-out infinite; }
.skyweavejs-hotspot[data-pano-anim="bounce"] .skyweavejs-hotspot-inner { animation: pano-bounce 1.5s ease-in-out infinite; }
.skyweavejs-hotspot[data-pano-anim="spin"] .skyweavejs-hotspot-svg { animation: pano-spin 3s linear infinite; }
.skyweavejs-hotspot[data-pano-anim="glow"] .skyweavejs-hotspot-inner { animation: pano-glow 2s ease-in-out infinite; }
.skyweavejs-hotspot[data-pano-anim-speed="slow"] .skyweavejs-hotspot-inner, .skyweavejs-hotspot[data-pano-anim-speed="slow"] .skyweavejs-hotspot-svg { animation-duration: 4s !important; }
.skyweavejs-hotspot[data-pano-anim-speed="fast"] .skyweavejs-hotspot-inner, .skyweavejs-hotspot[data-pano-anim-speed="fast"] .skyweavejs-hotspot-svg { animation-duration: 0.8s !important; }

.skyweavejs-widget { position: absolute; z-index: 50; pointer-events: auto; font-family: var(--pano-font-family); box-sizing: border-box; }
.skyweavejs-widget-button { cursor: pointer; }

[data-pano-shape] .skyweavejs-scene-menu-panel, [data-pano-shape] .skyweavejs-scene-menu-handle { border-radius: 8px !important; box-shadow: none !important; }

.skyweavejs-floorplan-viewport { border-radius: 4px; }
[data-pano-shape="capsule"] .skyweavejs-controlbar, [data-pano-shape="capsule"] .skyweavejs-thumbnails { border-radius: 999px; padding-left: 14px; padding-right: 14px; }
[data-pano-shape="capsule"] .skyweavejs-floorplan { background: transparent !important; backdrop-filter: none !important; -webkit-backdrop-filter: none !important; border: none !important; box-shadow: none !important; border-radius: 0 !important; }
[data-pano-shape="capsule"] .skyweavejs-floorplan-viewport { border-radius: 50%; overflow: hidden; background: var(--pano-color-surface); backdrop-filter: var(--pano-backdrop-blur); -webkit-backdrop-filter: var(--pano-backdrop-blur); box-shadow: var(--pano-shadow); }
[data-pano-shape="angular"] .skyweavejs-controlbar, [data-pano-shape="angular"] .skyweavejs-thumbnails, [data-pano-shape="angular"] .skyweavejs-floorplan { clip-path: ${ANGULAR_CLIP}; border-radius: 0 !important; box-shadow: none !important; filter: drop-shadow(0 2px 8px rgba(0,0,0,.5)); }
[data-pano-shape="trapezoid"] .skyweavejs-controlbar { clip-path: polygon(5% 0%, 95% 0%, 100% 100%, 0% 100%); padding-left: 18px; padding-right: 18px; border-radius: 0 !important; box-shadow: none !important; filter: drop-shadow(0 3px 10px rgba(0,0,0,.5)); }
[data-pano-shape="trapezoid"] .skyweavejs-thumbnails { clip-path: polygon(4% 0%, 96% 0%, 100% 100%, 0% 100%); border-radius: 0 !important; box-shadow: none !important; filter: drop-shadow(0 3px 10px rgba(0,0,0,.5)); }
[data-pano-shape="dashed"] .skyweavejs-controlbar, [data-pano-shape="dashed"] .skyweavejs-thumbnails, [data-pano-shape="dashed"] .skyweavejs-floorplan { outline: 2px dashed rgba(255,255,255,.65); outline-offset: 3px; border-radius: var(--pano-radius); }
[data-pano-shape="doubleline"] .skyweavejs-controlbar, [data-pano-shape="doubleline"] .skyweavejs-thumbnails, [data-pano-shape="doubleline"] .skyweavejs-floorplan { box-shadow: 0 0 0 1px rgba(255,255,255,.5), 0 0 0 4px rgba(255,255,255,0), 0 0 0 5px rgba(255,255,255,.3); }

.skyweavejs-thumbnails.skyweavejs-dock-mode { background: transparent !important; backdrop-filter: none !important; -webkit-backdrop-filter: none !important; border: none !important; box-shadow: none !important; padding: 4px !important; }
.skyweavejs-thumbnails.skyweavejs-dock-mode .skyweavejs-thumbnail-item { box-shadow: 0 2px 8px rgba(0,0,0,.5) !important; border-radius: var(--pano-radius) !important; }

.skyweavejs-infocard-layer { z-index: 90; }
.skyweavejs-infocard { z-index: 91; width: 320px; max-width: calc(100% - 16px); max-height: calc(100% - 16px); background: var(--pano-infocard-bg); color: var(--pano-infocard-fg); border-radius: var(--pano-infocard-radius); box-shadow: 0 12px 40px rgba(0,0,0,.5); backdrop-filter: blur(10px); -webkit-backdrop-filter: blur(10px); overflow: hidden; display: flex; flex-direction: column; font-family: var(--pano-font-family); }
.skyweavejs-infocard.expanded { position: fixed; left: 50% !important; top: 50% !important; transform: translate(-50%, -50%); width: 90%; max-width: 720px; max-height: 90%; }
.skyweavejs-infocard.bottom-sheet { border-radius: var(--pano-infocard-radius) var(--pano-infocard-radius) 0 0; max-height: 70%; overflow-y: auto; }
.skyweavejs-infocard .infocard-header { display: flex; justify-content: flex-end; gap: 4px; padding: 6px 6px 0; }
.skyweavejs-infocard .infocard-btn, .skyweavejs-lightbox .infocard-btn { width: 30px; height: 30px; min-width: 30px; min-height: 30px; border-radius: 6px; background: rgba(255,255,255,0.08); color: var(--pano-infocard-fg); font-size: 15px; line-height: 1; text-decoration: none; border: none; cursor: pointer; display: inline-flex; align-items: center; justify-content: center; transition: background 120ms ease; }
.skyweavejs-infocard .infocard-btn:hover, .skyweavejs-lightbox .infocard-btn:hover { background: var(--pano-color-primary); }
.skyweavejs-infocard .infocard-carousel { position: relative; width: 100%; aspect-ratio: 16 / 10; background: rgba(0,0,0,0.35); flex-shrink: 0; }
.skyweavejs-infocard .infocard-carousel-imgwrap { position: absolute; inset: 0; overflow: hidden; }
.skyweavejs-infocard .infocard-carousel-img { width: 100%; height: 100%; object-fit: cover; cursor: zoom-in; display: block; }
.skyweavejs-infocard .infocard-carousel-dl { position: absolute; top: 8px; right: 8px; }
.skyweavejs-infocard .infocard-carousel-prev, .skyweavejs-infocard .infocard-carousel-next { position: absolute; top: 50%; transform: translateY(-50%); font-size: 20px; }
.skyweavejs-infocard .infocard-carousel-prev { left: 8px; }
.skyweavejs-infocard .infocard-carousel-next { right: 8px; }
.skyweavejs-infocard .infocard-carousel-dots { position: absolute; bottom: 8px; left: 50%; transform: translateX(-50%); display: flex; gap: 6px; }
.skyweavejs-infocard .infocard-carousel-dot { width: 6px; height: 6px; border-radius: 50%; background: rgba(255,255,255,0.45); cursor: pointer; }
.skyweavejs-infocard .infocard-carousel-dot.active { background: var(--pano-color-primary); }
.skyweavejs-infocard .infocard-title { font-size: 15px; font-weight: 700; line-height: 1.3; margin: 12px 16px 0; }
.skyweavejs-infocard .infocard-body { font-size: 13px; line-height: 1.6; color: var(--pano-infocard-fg-muted); margin: 8px 16px 0; max-height: 220px; overflow-y: auto; }
.skyweavejs-infocard .infocard-body a, .skyweavejs-infocard .infocard-body a:visited { color: var(--pano-infocard-fg); text-decoration: underline; text-underline-offset: 2px; }
.skyweavejs-infocard .infocard-body a:hover { color: var(--pano-color-accent); }
.skyweavejs-infocard .infocard-attachments { list-style: none; margin: 12px 0 0; padding: 0; border-top: 1px solid var(--pano-infocard-divider); overflow-y: auto; overscroll-behavior: contain; }
.skyweavejs-infocard .infocard-attachment { display: flex; align-items: center; gap: 8px; padding: 8px 16px; border-bottom: 1px solid var(--pano-infocard-divider); font-size: 12px; }
.skyweavejs-infocard .infocard-attachment-icon { flex-shrink: 0; }
.skyweavejs-infocard .infocard-attachment-name { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.skyweavejs-infocard .infocard-attachment-name--previewable { cursor: pointer; }
.skyweavejs-infocard .infocard-attachment-name--previewable:hover, .skyweavejs-infocard .infocard-attachment-name--previewable:focus-visible { text-decoration: underline; color: var(--pano-color-primary); }
.skyweavejs-infocard .infocard-attachment-size { font-size: 11px; color: var(--pano-infocard-fg-muted); }
.skyweavejs-infocard .infocard-attachment-dl { width: 26px; height: 26px; min-width: 26px; min-height: 26px; font-size: 13px; }
.skyweavejs-infocard .infocard-attachment-folder { list-style: none; }
.skyweavejs-infocard .infocard-attachment-folder-summary { display: flex; align-items: center; gap: 8px; padding: 8px 16px; border-bottom: 1px solid var(--pano-infocard-divider); font-size: 12px; cursor: pointer; user-select: none; list-style: none; }
.skyweavejs-infocard .infocard-attachment-folder-summary::-webkit-details-marker { display: none; }
.skyweavejs-infocard .infocard-attachment-folder-name { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; font-weight: 600; }
.skyweavejs-infocard .infocard-attachment-folder-count { font-size: 11px; color: var(--pano-infocard-fg-muted); }
.skyweavejs-infocard .infocard-attachment-folder-list { list-style: none; margin: 0; padding: 0 0 0 16px; }
.skyweavejs-infocard .infocard-attachment-folder-list .infocard-attachment { padding-left: 0; }
.skyweavejs-infocard .infocard-body:last-child, .skyweavejs-infocard .infocard-attachments:last-child { padding-bottom: 12px; }

.skyweavejs-lightbox { position: fixed; inset: 0; z-index: 10000; background: rgba(0,0,0,0.85); backdrop-filter: blur(8px); -webkit-backdrop-filter: blur(8px); display: flex; align-items: center; justify-content: center; pointer-events: auto; }
.skyweavejs-lightbox .lightbox-img { max-width: 90%; max-height: 85%; object-fit: contain; }
.skyweavejs-lightbox .lightbox-counter { position: absolute; bottom: 24px; left: 50%; transform: translateX(-50%); color: #fff; font-size: 13px; font-family: var(--pano-font-family); background: rgba(0,0,0,0.5); padding: 4px 12px; border-radius: 999px; }
.skyweavejs-lightbox .lightbox-close { position: absolute; top: 16px; right: 16px; }
.skyweavejs-lightbox .lightbox-prev, .skyweavejs-lightbox .lightbox-next { position: absolute; top: 50%; transform: translateY(-50%); width: 44px; height: 44px; min-width: 44px; min-height: 44px; font-size: 24px; }
.skyweavejs-lightbox .lightbox-prev { left: 16px; }
.skyweavejs-lightbox .lightbox-next { right: 16px; }
.skyweavejs-lightbox .lightbox-close, .skyweavejs-lightbox .lightbox-prev, .skyweavejs-lightbox .lightbox-next { color: #fff; background: rgba(255,255,255,0.15); }
`;
