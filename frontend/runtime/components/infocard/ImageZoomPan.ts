// Wheel, double-click, pinch and drag zoom of one image inside its viewport.
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 4;
export const ZOOM_WHEEL_FACTOR = 1.15;
export const ZOOM_DBLCLICK = 2;

export class ImageZoomPan {
  scale = 1;
  x = 0;
  y = 0;
  private panning = false;
  private panStart = { x: 0, y: 0, tx: 0, ty: 0 };
  private readonly prevTouchAction: string;
  private pointers = new Map<number, { x: number; y: number }>();
  private pinchStartDist = 0;
  private pinchStartScale = 1;
  private abort = new AbortController();

  constructor(
    private readonly img: HTMLImageElement,
    private readonly viewport: HTMLElement,
  ) {
    this.prevTouchAction = img.style.touchAction;
    img.style.touchAction = 'none';
    const opts = { signal: this.abort.signal };
    img.addEventListener(
      'wheel',
      (e) => {
        e.preventDefault();
        e.stopPropagation();
        const f = e.deltaY < 0 ? ZOOM_WHEEL_FACTOR : 1 / ZOOM_WHEEL_FACTOR;
        this.zoomTo(this.scale * f, e.clientX, e.clientY);
      },
      { ...opts, passive: false },
    );
    img.addEventListener(
      'dblclick',
      (e) => {
        e.preventDefault();
        e.stopPropagation();
        this.zoomTo(this.isZoomed() ? 1 : ZOOM_DBLCLICK, e.clientX, e.clientY);
      },
      opts,
    );
    img.addEventListener('pointerdown', (e) => this.onDown(e), opts);
    img.addEventListener('pointermove', (e) => this.onMove(e), opts);
    img.addEventListener('pointerup', (e) => this.onUp(e), opts);
    img.addEventListener('pointercancel', (e) => this.onUp(e), opts);
  }

  isZoomed(): boolean {
    return this.scale > 1.001;
  }

  reset(): void {
    this.scale = 1;
    this.x = 0;
    this.y = 0;
    this.panning = false;
    this.pointers.clear();
    this.pinchStartDist = 0;
    this.apply();
  }

  detach(): void {
    this.abort.abort();
    this.img.style.touchAction = this.prevTouchAction;
    this.img.style.transform = '';
    this.img.style.cursor = '';
  }

  zoomTo(target: number, px: number, py: number): void {
    const S = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, target));
    if (S === this.scale) return;
    if (S <= 1.001) {
      this.scale = 1;
      this.x = 0;
      this.y = 0;
      this.panning = false;
      if (this.pointers.size === 2) {
        this.pinchStartDist = this.pointerDistance();
        this.pinchStartScale = 1;
      }
      this.apply();
      return;
    }
    const r = this.img.getBoundingClientRect();
    const cx = r.left + r.width / 2;
    const cy = r.top + r.height / 2;
    const k = 1 - S / this.scale;
    this.x += (px - cx) * k;
    this.y += (py - cy) * k;
    this.scale = S;
    this.clamp();
    this.apply();
  }

  private clamp(): void {
    const wi = this.img.offsetWidth * this.scale;
    const hi = this.img.offsetHeight * this.scale;
    const mx = Math.max(0, (wi - this.viewport.clientWidth) / 2);
    const my = Math.max(0, (hi - this.viewport.clientHeight) / 2);
    this.x = Math.min(mx, Math.max(-mx, this.x));
    this.y = Math.min(my, Math.max(-my, this.y));
  }

  private apply(): void {
    const st = this.img.style;
    if (this.isZoomed()) {
      st.transform = `translate(${this.x}px, ${this.y}px) scale(${this.scale})`;
      st.cursor = this.panning ? 'grabbing' : 'grab';
    } else {
      st.transform = '';
      st.cursor = '';
    }
  }

  private pointerDistance(): number {
    const [a, b] = [...this.pointers.values()];
    return a && b ? Math.hypot(a.x - b.x, a.y - b.y) : 0;
  }

  private capture(id: number): void {
    try {
      this.img.setPointerCapture(id);
    } catch {
      /* capture is a nicety */
    }
  }

  private onDown(e: PointerEvent): void {
    if (this.pointers.size >= 2) return;
    this.pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (this.pointers.size === 2) {
      e.stopPropagation();
      e.preventDefault();
      this.panning = false;
      this.pinchStartDist = this.pointerDistance();
      this.pinchStartScale = this.scale;
      for (const id of this.pointers.keys()) this.capture(id);
    } else if (this.isZoomed()) {
      e.stopPropagation();
      e.preventDefault();
      this.panning = true;
      this.panStart = { x: e.clientX, y: e.clientY, tx: this.x, ty: this.y };
      this.capture(e.pointerId);
      this.apply();
    }
  }

  private onMove(e: PointerEvent): void {
    if (!this.pointers.has(e.pointerId)) return;
    this.pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (this.pointers.size === 2) {
      const d = this.pointerDistance();
      if (this.pinchStartDist <= 0) {
        if (d > 0) {
          this.pinchStartDist = d;
          this.pinchStartScale = this.scale;
        }
        return;
      }
      const [a, b] = [...this.pointers.values()];
      this.zoomTo((this.pinchStartScale * d) / this.pinchStartDist, (a.x + b.x) / 2, (a.y + b.y) / 2);
    } else if (this.panning) {
      this.x = this.panStart.tx + (e.clientX - this.panStart.x);
      this.y = this.panStart.ty + (e.clientY - this.panStart.y);
      this.clamp();
      this.apply();
    }
  }

  private onUp(e: PointerEvent): void {
    if (!this.pointers.has(e.pointerId)) return;
    const hadTwo = this.pointers.size === 2;
    this.pointers.delete(e.pointerId);
    try {
      this.img.releasePointerCapture(e.pointerId);
    } catch {
      /* already released */
    }
    this.pinchStartDist = 0;
    if (hadTwo) {
      const rest = [...this.pointers.entries()][0];
      if (rest && this.isZoomed()) {
        this.panning = true;
        this.panStart = { x: rest[1].x, y: rest[1].y, tx: this.x, ty: this.y };
        this.capture(rest[0]);
      } else {
        this.panning = false;
      }
    } else {
      this.panning = false;
    }
    this.apply();
  }
}
