// Plays the generated demo tour with whichever runtime build the page loaded, and exposes a few
// hooks (window.demo) that the browser tests use to look at pixels and drive the tour.
/* global window, document, fetch */
window.startDemo = async function startDemo(S) {
  const errors = [];
  const events = [];
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  const container = document.getElementById('viewer');
  const data = await (await fetch('generated/tour.json')).json();
  const renderer = new S.PanoramaRenderer({ container });
  const tour = new S.TourManager(renderer, data, {
    onSceneChange: (scene, prev) => events.push(['sceneChange', scene.id, prev ? prev.id : null]),
    onLoadError: (scene, err) => events.push(['loadError', scene.id, String(err && err.message)]),
    onTransitionStart: (scene) => events.push(['transitionStart', scene.id]),
    onTransitionEnd: (scene) => events.push(['transitionEnd', scene.id]),
  });
  const loading = S.LoadingScreen ? new S.LoadingScreen(container, { tour }) : null;
  const status = document.getElementById('status');
  tour.on('onSceneChange', (scene) => {
    status.textContent = scene.title || scene.id;
    status.dataset.scene = scene.id;
  });

  /** Draws one frame and reads the canvas at CSS-pixel points; returns [[r, g, b], …]. */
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

  window.demo = { S, data, renderer, tour, loading, errors, events, sample, ready: null };
  const params = new URLSearchParams(window.location.search);
  window.demo.ready = tour.start({ startScene: params.get('scene') || undefined }).then(
    () => (document.body.dataset.ready = 'true'),
    (err) => {
      errors.push(String(err && err.message));
      document.body.dataset.ready = 'error';
    },
  );
  return window.demo;
};
