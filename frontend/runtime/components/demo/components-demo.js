// Shows every interface component on the demo tour: hotspots of each type and shape, the card,
// the media windows, skin, control bar, compass, layout widgets, scene menu, thumbnails, floor
// plan, a mosaic overlay, the mobile containers (?mobile=1 or a narrow screen) and editor mode
// (?editor=1). Works with either build; window.demo gives the browser tests their handles.
/* global window, document, fetch, MediaRecorder */
(function () {
  const BASE = 'generated/';
  const MEDIA = `${BASE}components/`;
  const EN_BAR = {
    prev: 'Previous scene',
    next: 'Next scene',
    zoomIn: 'Zoom in',
    zoomOut: 'Zoom out',
    reset: 'Reset view',
    autoRotate: 'Auto-rotate',
    fullscreen: 'Fullscreen',
    layoutToggle: 'Switch to mobile view',
    snapshot: 'Snapshot',
    uiToggle: 'Toggle UI',
  };
  const STAR = '<polygon points="20,4 24,16 36,16 26,24 30,36 20,28 10,36 14,24 4,16 16,16" fill="currentColor"/>';

  /** A short WebM clip recorded from a canvas, so the demo needs no video file. */
  function recordClip(ms = 800) {
    return new Promise((resolve) => {
      if (typeof MediaRecorder === 'undefined') return resolve(null);
      const canvas = document.createElement('canvas');
      canvas.width = 160;
      canvas.height = 90;
      const ctx = canvas.getContext('2d');
      const stream = canvas.captureStream(25);
      let rec;
      try {
        rec = new MediaRecorder(stream, { mimeType: 'video/webm' });
      } catch {
        return resolve(null);
      }
      const chunks = [];
      rec.ondataavailable = (e) => e.data.size && chunks.push(e.data);
      rec.onstop = () => resolve(URL.createObjectURL(new Blob(chunks, { type: 'video/webm' })));
      let frame = 0;
      const timer = setInterval(() => {
        ctx.fillStyle = `hsl(${(frame++ * 30) % 360}, 80%, 50%)`;
        ctx.fillRect(0, 0, 160, 90);
      }, 40);
      rec.start(100);
      setTimeout(() => {
        clearInterval(timer);
        rec.stop();
      }, ms);
    });
  }

  function demoHotspots(videoUrl) {
    const at = (hlookat, vlookat) => ({ hlookat, vlookat });
    return [
      { id: 'h_to_reverse', type: 'nav', targetSceneId: 'reverse', title: 'Reverse', position: at(22.5, 0) },
      {
        id: 'hs_info',
        type: 'info',
        title: 'Lobby',
        titleHtml: '<b>Lobby</b> info',
        content: '<p>Opening hours <b>9–17</b>.</p><script>window.__pwned = 1</script>',
        position: at(2, 12),
        visual: { shape: 'info', animation: 'pulse' },
        images: [`${MEDIA}card-1.png`, `${MEDIA}card-2.png`, `${MEDIA}card-3.png`],
        attachments: [
          { src: `${MEDIA}brochure.pdf`, name: 'brochure.pdf', size: 2345, folder: 'Documents' },
          { src: `${MEDIA}card-2.png`, name: 'plan.png', size: 120000, folder: 'Documents/Plans' },
          { src: `${MEDIA}frame.html`, name: 'notes.docx', size: 5000000 },
        ],
        attachmentFolders: ['Documents', 'Documents/Plans', 'Empty folder'],
        attachmentsFolderView: true,
      },
      { id: 'hs_url', type: 'url', title: 'Website', url: 'https://example.com/', position: at(-8, -10), visual: { shape: 'link' } },
      { id: 'hs_image', type: 'media', mediaType: 'image', title: 'Photo', src: `${MEDIA}card-1.png`, position: at(10, -14), visual: { shape: 'badge', borderWidth: 2, borderColor: '#fff' } },
      ...(videoUrl ? [{ id: 'hs_video', type: 'media', mediaType: 'video', title: 'Clip', src: videoUrl, position: at(18, -18), visual: { shape: 'play' } }] : []),
      { id: 'hs_audio', type: 'media', mediaType: 'audio', src: `${MEDIA}tone.wav`, position: at(26, -14), visual: { shape: 'play', animation: 'bounce' } },
      { id: 'hs_pdf', type: 'media', mediaType: 'pdf', title: 'Brochure', src: `${MEDIA}brochure.pdf`, position: at(34, -14), visual: { shape: 'document' } },
      { id: 'hs_iframe', type: 'media', mediaType: 'iframe', title: 'Framed', src: `${MEDIA}frame.html`, position: at(42, -10), visual: { shape: 'panorama' } },
      { id: 'hs_office', type: 'media', mediaType: 'office', title: 'Slides', src: 'blob:offline-slides', position: at(50, -6), visual: { shape: 'pin' } },
      { id: 'hs_pin', type: 'nav', targetSceneId: 'cube', title: 'Cube', titlePosition: 'top', position: at(42, 8), visual: { shape: 'pin', animation: 'glow' } },
      { id: 'hs_floor', type: 'nav', targetSceneId: 'model', title: 'Model', titlePosition: 'right', position: at(36, -30), visual: { shape: 'floor-pulse-tilt-md', size: 56 } },
      { id: 'hs_star', type: 'nav', targetSceneId: 'stereo', title: 'Star', titlePosition: 'left', position: at(52, 14), visual: { shape: 'custom_star', animation: 'spin', iconColor: '#ffd400' } },
      { id: 'hs_glyph', type: 'info', title: 'Glyph', content: 'A default glyph', position: at(-2, -24), visual: { shape: 'default' } },
      {
        id: 'hs_label',
        type: 'custom',
        titleHtml: 'Reception',
        data: { __tl360_kind: 'label' },
        position: at(12, 24),
        createElement: (h) => {
          const el = document.createElement('div');
          el.className = 'demo-label';
          el.textContent = h.titleHtml;
          el.style.cssText = 'background:#fff;color:#222;padding:4px 8px;border-radius:4px;font:12px sans-serif;';
          return el;
        },
      },
    ];
  }

  function augment(data, videoUrl) {
    const plans = [
      { id: 'fp_ground', name: 'Ground', image: `${MEDIA}floor-1.png` },
      { id: 'fp_upper', name: 'Upper', image: `${MEDIA}floor-2.png` },
    ];
    const place = { bands: [0.3, 0.5, 90, 'fp_ground'], reverse: [0.7, 0.4, 0, 'fp_ground'], cube: [0.5, 0.6, 0, 'fp_upper'], model: [0.2, 0.3, 0] };
    for (const scene of data.scenes) {
      const p = place[scene.id];
      if (p) {
        scene.mapPosition = { x: p[0], y: p[1] };
        scene.mapHeading = p[2];
        if (p[3]) scene.floorPlanId = p[3];
      }
      scene.thumbnail = scene.thumbnail || (typeof scene.source.url === 'string' ? scene.source.url : undefined);
    }
    const bands = data.scenes.find((s) => s.id === 'bands');
    bands.hotspots = demoHotspots(videoUrl);
    bands.dateVariants = [{ id: 'dv_reverse', label: 'Reversed', date: '2024-06-01', source: { url: `${BASE}reverse.png` } }];
    data.settings = { ...data.settings, floorPlans: plans, activeFloorPlanId: 'fp_ground' };
    data.skin = {
      primary: '#2a7a55',
      accent: '#ff5252',
      shapeStyle: 'rounded',
      defaultHotspotStyle: { size: 40, iconColor: '#ffffff', bgColor: 'rgba(0,0,0,0.6)' },
    };
    data.skinLayout = {
      controlBar: { align: 'center', visibleButtons: { uiToggle: true } },
      compass: { position: 'top-right' },
      floorPlan: { position: 'bottom-right', width: 240, height: 180 },
      thumbnailPanel: { position: 'bottom' },
      sceneMenu: { edge: 'left', width: 240 },
      widgets: [
        { id: 'w_title', type: 'scene-title', anchor: 'top', prefix: '— ', suffix: ' —', style: { fontSize: 18, color: '#fff', backgroundColor: 'rgba(0,0,0,0.5)', paddingX: 12, paddingY: 4, borderRadius: 6 } },
        { id: 'w_go', type: 'button', anchor: 'top-left', content: 'Go to cube', onClick: { action: 'navigate', targetSceneId: 'cube' }, style: { paddingX: 10, paddingY: 6, borderRadius: 6, backgroundColor: '#2a7a55', color: '#fff' } },
        { id: 'w_text', type: 'text', anchor: 'top-left', content: '<i>Trelluna demo</i>', style: { color: '#fff' } },
        { id: 'w_logo', type: 'image', anchor: 'top-left', imageAsset: `${MEDIA}card-3.png`, imageWidth: 48, imageHeight: 30, imageOpacity: 0.8 },
        { id: 'w_help', type: 'button', anchor: 'top-left', content: 'Help', onClick: { action: 'openPopup', content: '<p>Drag to look around.</p>' }, style: { paddingX: 10, paddingY: 6 } },
      ],
    };
    return data;
  }

  const REGIONS = [
    { id: 'm_solid', kind: 'solid', strength: 16, color: '#ff00ff', lat: 14, lng: 28, widthDeg: 6, heightDeg: 6 },
    { id: 'm_pixel', kind: 'pixelate', strength: 48, lat: -4, lng: 45, widthDeg: 14, heightDeg: 10 },
    { id: 'm_blur', kind: 'blur', strength: 12, lat: 6, lng: 12, widthDeg: 10, heightDeg: 8 },
  ];

  window.startComponentsDemo = async function startComponentsDemo(S) {
    const params = new URLSearchParams(window.location.search);
    const mobile = params.get('mobile') === '1' || window.innerWidth < 640;
    const editor = params.get('editor') === '1';
    const errors = [];
    const events = [];
    window.addEventListener('error', (e) => errors.push(String(e.message)));
    const container = document.getElementById('viewer');
    const videoUrl = await recordClip();
    const data = augment(await (await fetch(`${BASE}tour.json`)).json(), videoUrl);

    S.setCustomShapes([{ id: 'custom_star', svg: STAR }]);
    const skin = new S.SkinManager(data.skin);
    const renderer = new S.PanoramaRenderer({ container });
    renderer.hotspots.setSkinDefaults(skin.getDefaultHotspotStyle());
    renderer.hotspots.setEvents({ onUrlOpen: (url) => (events.push(['openUrl', url]), true) });
    const tour = new S.TourManager(renderer, data, {
      onSceneChange: (scene) => {
        events.push(['sceneChange', scene.id]);
        document.body.dataset.scene = scene.id;
        if (scene.id === 'bands') renderer.getMosaicOverlay()?.setRegions(REGIONS);
      },
    });
    tour.setLanguage('en');

    let layout;
    const controlBar = new S.ControlBar(container, renderer, {
      tour,
      showDateSelector: true,
      showUiToggle: true,
      onUiToggle: () => layout.setUiHidden(!layout.isUiHidden()),
      showLayoutToggle: true,
      onLayoutToggle: () => {
        const url = new URL(window.location.href);
        url.searchParams.set('mobile', mobile ? '0' : '1');
        window.location.href = url.href;
      },
      labels: { ...EN_BAR, layoutToggle: mobile ? 'Switch to desktop view' : 'Switch to mobile view' },
      onSaveSnapshot: async (dataUrl, name) => (events.push(['snapshot', name, dataUrl.slice(0, 23)]), true),
    });
    const compass = new S.Compass(container, renderer, { headingOffset: () => tour.getCurrentScene()?.mapHeading ?? 0 });
    const floorPlan = new S.FloorPlan(container, tour, { plans: data.settings.floorPlans, activePlanId: data.settings.activeFloorPlanId });
    const thumbnails = new S.ThumbnailPanel(container, tour, { position: 'bottom' });
    const sceneMenu = new S.SceneMenu(container, {
      tour,
      floorPlans: data.settings.floorPlans,
      onSceneHover: (id) => floorPlan.highlightHover(id),
    });
    layout = new S.LayoutManager(container);
    layout.registerComponents({ controlBar, compass, floorPlan, thumbnailPanel: thumbnails, sceneMenu, tour });

    let pane = null;
    let popup = null;
    if (mobile) {
      const mobileLayout = { ...data.skinLayout, thumbnailPanel: { visible: false }, sceneMenu: { visible: false }, floorPlan: { visible: false } };
      layout.applyLayout(mobileLayout);
      pane = new S.MobilePaneContainer(container, { edge: 'bottom', occupancy: 0.45, toggleContainer: layout.getPositionContainer(S.oppositePosition('bottom')) });
      const mapTab = pane.addTab('map', 'Map', S.MobilePaneContainer.mapIconSvg());
      floorPlan.setVisible(true);
      mapTab.appendChild(floorPlan.getElement());
      floorPlan.setFillContainer();
      const listTab = pane.addTab('scenes', 'Scenes', S.MobilePaneContainer.sceneMenuIconSvg());
      listTab.style.overflowY = 'auto';
      for (const scene of tour.getAllScenes()) {
        const b = document.createElement('button');
        b.textContent = scene.title || scene.id;
        b.className = 'demo-scene-link';
        b.setAttribute('data-scene-id', scene.id);
        b.style.cssText = 'display:block;width:100%;padding:10px;background:transparent;color:inherit;border:none;text-align:left;';
        b.addEventListener('click', () => tour.goTo(scene.id));
        listTab.appendChild(b);
      }
      popup = new S.MobilePopupContainer(container, {
        triggerIcon: S.MobilePaneContainer.sceneMenuIconSvg(),
        triggerLabel: 'Open panel',
        triggerContainer: layout.getPositionContainer('top-left'),
      });
      const about = popup.addTab('about', 'About');
      about.innerHTML = '<p style="padding:16px">Trelluna demo tour.</p>';
      tour.on('onSceneChange', () => popup.close());
    } else {
      layout.applyLayout(data.skinLayout);
    }

    container.addEventListener('pano:navigate', (e) => tour.goTo(e.detail.sceneId));
    container.addEventListener('pano:openUrl', (e) => events.push(['openUrl', e.detail.url]));
    container.addEventListener('pano:popup', (e) => renderer.hotspots.popups?.show('Help', e.detail.content));

    let editorMode = null;
    if (editor) {
      editorMode = new S.EditorMode(renderer, {
        onCanvasClick: (pos) => events.push(['canvasClick', pos]),
        onHotspotClick: (id) => events.push(['hotspotClick', id]),
        onHotspotDrag: (id, pos) => events.push(['hotspotDrag', id, pos]),
        onHotspotDragEnd: (id, pos) => events.push(['hotspotDragEnd', id, pos]),
      });
    }

    /** Screen point (CSS pixels in the viewer) of a panorama direction. */
    function screenOf(hlookat, vlookat) {
      const v = new (Object.getPrototypeOf(renderer.camera.position).constructor)();
      const t = (90 - vlookat) * (Math.PI / 180);
      const p = hlookat * (Math.PI / 180);
      v.set(Math.sin(t) * Math.cos(p), Math.cos(t), Math.sin(t) * Math.sin(p)).multiplyScalar(400).project(renderer.camera);
      return [((v.x + 1) / 2) * container.clientWidth, ((1 - v.y) / 2) * container.clientHeight];
    }

    function sample(points) {
      renderer.renderFrame();
      const gl = renderer.renderer.getContext();
      const dpr = renderer.renderer.getPixelRatio();
      const h = gl.drawingBufferHeight;
      return points.map(([x, y]) => {
        const px = new Uint8Array(4);
        gl.readPixels(Math.round(x * dpr), h - 1 - Math.round(y * dpr), 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
        return [px[0], px[1], px[2]];
      });
    }

    window.demo = { S, data, skin, renderer, tour, controlBar, compass, floorPlan, thumbnails, sceneMenu, layout, pane, popup, editorMode, errors, events, REGIONS, screenOf, sample, videoUrl };
    try {
      await tour.start({ startScene: params.get('scene') || undefined });
      if (editorMode) editorMode.enable();
      document.body.dataset.ready = 'true';
    } catch (err) {
      errors.push(String(err && err.message));
      document.body.dataset.ready = 'error';
    }
    return window.demo;
  };
})();
