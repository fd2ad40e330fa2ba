// A small PDF viewer for media windows, on pdf.js with its worker made from the bundled program text.
import { escapeAttr } from './escape';

type PdfJs = typeof import('pdfjs-dist');
type PdfDocument = Awaited<ReturnType<PdfJs['getDocument']>['promise']>;

/** Pages are drawn into at most this many canvas pixels, however far the user zooms. */
export const MAX_CANVAS_PIXELS = 16_000_000;
export const ZOOM_LIMITS = { min: 0.3, max: 5 };

let pdfjsPromise: Promise<PdfJs> | null = null;

export function ensurePdfWorker(): Promise<PdfJs> {
  if (!pdfjsPromise) {
    pdfjsPromise = Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.js?raw')]).then(
      ([lib, worker]) => {
        const pdfjs = ((lib as unknown as { default?: PdfJs }).default ?? lib) as PdfJs;
        if (!pdfjs.GlobalWorkerOptions.workerSrc) {
          const blob = new Blob([(worker as { default: string }).default], { type: 'text/javascript' });
          pdfjs.GlobalWorkerOptions.workerSrc = URL.createObjectURL(blob);
        }
        return pdfjs;
      },
    );
  }
  return pdfjsPromise;
}

/** The scale that fits a page of w1 × h1 into an area; an area without room counts as 1. */
export function fitScale(areaW: number, areaH: number, w1: number, h1: number): number {
  const sx = areaW - 16 > 0 ? (areaW - 16) / w1 : 1;
  const sy = areaH - 16 > 0 ? (areaH - 16) / h1 : 1;
  return Math.min(sx, sy);
}

/** Lowers a scale so that the page's canvas stays within MAX_CANVAS_PIXELS. */
export function capScale(scale: number, w1: number, h1: number): number {
  const pixels = w1 * scale * h1 * scale;
  return pixels > MAX_CANVAS_PIXELS ? scale * Math.sqrt(MAX_CANVAS_PIXELS / pixels) : scale;
}

const BTN =
  'background:#555;color:#fff;border:none;font-size:14px;border-radius:4px;min-width:44px;min-height:44px;' +
  'cursor:pointer;touch-action:manipulation;';

export interface PdfViewerHandle {
  /** Frees the document and its worker-side resources. */
  destroy(): void;
  readonly ready: Promise<void>;
}

export function initPdfViewer(body: HTMLElement, source: string): PdfViewerHandle {
  body.style.display = 'flex';
  body.style.flexDirection = 'column';
  body.style.background = '#525659';
  const toolbar = document.createElement('div');
  toolbar.className = 'skyweavejs-pdf-toolbar';
  toolbar.style.cssText =
    'display:flex;align-items:center;gap:4px;padding:4px 8px;background:#3d4043;color:#fff;font-size:13px;user-select:none;flex-shrink:0;';
  const mk = (text: string, cls: string) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.className = cls;
    b.style.cssText = BTN;
    return b;
  };
  const prev = mk('◀', 'skyweavejs-pdf-prev');
  const pageLabel = document.createElement('span');
  pageLabel.className = 'skyweavejs-pdf-page';
  pageLabel.style.cssText = 'min-width:64px;font-size:12px;text-align:center;';
  pageLabel.textContent = '読み込み中...';
  const next = mk('▶', 'skyweavejs-pdf-next');
  const gap = document.createElement('span');
  gap.style.flex = '1';
  const zoomOut = mk('−', 'skyweavejs-pdf-zoomout');
  const zoomLabel = document.createElement('span');
  zoomLabel.className = 'skyweavejs-pdf-zoom';
  zoomLabel.style.cssText = 'min-width:52px;font-size:12px;text-align:center;';
  zoomLabel.textContent = '---';
  const zoomIn = mk('+', 'skyweavejs-pdf-zoomin');
  toolbar.append(prev, pageLabel, next, gap, zoomOut, zoomLabel, zoomIn);
  const area = document.createElement('div');
  area.className = 'skyweavejs-pdf-area';
  area.tabIndex = 0;
  area.style.cssText =
    'flex:1;min-height:0;overflow:auto;padding:8px;display:flex;flex-direction:column;align-items:center;gap:8px;outline:none;';
  const canvas = document.createElement('canvas');
  canvas.style.cssText = 'background:#fff;box-shadow:0 2px 8px rgba(0,0,0,.5);';
  area.appendChild(canvas);
  body.replaceChildren(toolbar, area);

  let doc: PdfDocument | null = null;
  let destroyed = false;
  let current = 1;
  let fixedZoom: number | null = null;
  let scale = 1;
  let busy = false;
  let pending: number | null = null;

  const fail = (err: unknown) => {
    const msg = err instanceof Error ? err.message : String(err);
    const local = /^(blob:|data:)/i.test(source);
    area.innerHTML =
      '<div style="margin:auto;text-align:center;color:#fff;padding:24px;max-width:360px;">' +
      '<div style="font-size:40px;">⚠️</div><div style="font-size:14px;">PDFの読み込みに失敗しました</div>' +
      `<div style="font-size:11px;color:#aaa;">${escapeAttr(msg)}</div>` +
      (local
        ? `<a href="${escapeAttr(source)}" download style="display:inline-block;margin-top:12px;background:#0078d4;color:#fff;padding:8px 16px;border-radius:4px;text-decoration:none;">ダウンロード</a>`
        : '') +
      '</div>';
  };

  const render = async (p: number, first = false): Promise<void> => {
    if (!doc || destroyed) return;
    if (busy) {
      pending = p;
      return;
    }
    busy = true;
    pending = null;
    const changed = p !== current;
    try {
      const page = await doc.getPage(p);
      const vp1 = page.getViewport({ scale: 1 });
      const wanted = fixedZoom ?? fitScale(area.clientWidth, area.clientHeight, vp1.width, vp1.height);
      scale = wanted;
      const drawScale = capScale(wanted, vp1.width, vp1.height);
      const vp = page.getViewport({ scale: drawScale });
      canvas.width = Math.floor(vp.width);
      canvas.height = Math.floor(vp.height);
      const ctx = canvas.getContext('2d');
      if (ctx) await page.render({ canvasContext: ctx, viewport: vp }).promise;
      current = p;
      pageLabel.textContent = `${p} / ${doc.numPages}`;
      zoomLabel.textContent = `${Math.round(scale * 100)}%`;
      if (changed) area.scrollTop = 0;
    } catch (err) {
      if (first) fail(err);
    } finally {
      busy = false;
    }
    if (pending !== null && !destroyed) {
      const nextPage = pending;
      pending = null;
      await render(nextPage);
    }
  };

  const go = (delta: number) => {
    if (!doc) return;
    const target = current + delta;
    if (target >= 1 && target <= doc.numPages) void render(target);
  };
  const setZoom = (z: number) => {
    fixedZoom = Math.min(ZOOM_LIMITS.max, Math.max(ZOOM_LIMITS.min, z));
    void render(current);
  };
  prev.addEventListener('click', () => go(-1));
  next.addEventListener('click', () => go(1));
  zoomIn.addEventListener('click', () => setZoom(Math.min(scale * 1.25, ZOOM_LIMITS.max)));
  zoomOut.addEventListener('click', () => setZoom(Math.max(scale * 0.8, ZOOM_LIMITS.min)));
  area.addEventListener(
    'wheel',
    (e) => {
      if (!doc) return;
      if (e.ctrlKey) {
        e.preventDefault();
        setZoom(e.deltaY < 0 ? scale * 1.15 : scale / 1.15);
        return;
      }
      if (e.deltaY > 0 && area.scrollTop + area.clientHeight >= area.scrollHeight - 2 && current < doc.numPages) {
        e.preventDefault();
        go(1);
      } else if (e.deltaY < 0 && area.scrollTop <= 2 && current > 1) {
        e.preventDefault();
        go(-1);
      }
    },
    { passive: false },
  );
  area.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowRight' || e.key === 'ArrowDown') {
      e.preventDefault();
      go(1);
    } else if (e.key === 'ArrowLeft' || e.key === 'ArrowUp') {
      e.preventDefault();
      go(-1);
    }
  });

  let loadingTask: { destroy(): Promise<void> } | null = null;
  const ready = (async () => {
    try {
      const pdfjs = await ensurePdfWorker();
      if (destroyed) return;
      const task = pdfjs.getDocument({ url: source, isEvalSupported: false });
      loadingTask = task;
      doc = await task.promise;
      if (destroyed) {
        void doc.destroy();
        return;
      }
      await render(1, true);
    } catch (err) {
      if (!destroyed) fail(err);
    }
  })();

  return {
    ready,
    destroy() {
      if (destroyed) return;
      destroyed = true;
      if (doc) void doc.destroy();
      else if (loadingTask) void loadingTask.destroy();
      doc = null;
    },
  };
}
