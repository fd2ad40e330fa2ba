import type { Mesh, Texture } from 'three';

/** What the renderer needs of the privacy mosaic overlay bound to one panorama mesh. */
export interface MosaicOverlay {
  setSourceTexture(texture: Texture | null): void;
  /** False when what the overlay draws stays as it was (no regions before, none now). */
  setRegions(regions: unknown[]): boolean;
  setVisible(visible: boolean): void;
  setMaxOverlayDim(n: number | null | undefined): void;
  dispose(): void;
}

export type MosaicOverlayFactory = (parentMesh: Mesh) => MosaicOverlay;

class InertMosaicOverlay implements MosaicOverlay {
  setSourceTexture(): void {}
  setRegions(): boolean {
    return false;
  }
  setVisible(): void {}
  setMaxOverlayDim(): void {}
  dispose(): void {}
}

let factory: MosaicOverlayFactory = () => new InertMosaicOverlay();

/** The mosaic overlay registers itself here; until then overlays draw nothing. */
export function setMosaicOverlayFactory(next: MosaicOverlayFactory): void {
  factory = next;
}

export function createMosaicOverlay(parentMesh: Mesh): MosaicOverlay {
  return factory(parentMesh);
}
