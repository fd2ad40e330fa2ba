import { CircleGeometry, DoubleSide, LinearFilter, Mesh, MeshBasicMaterial, SRGBColorSpace, TextureLoader, type Object3D, type Scene } from 'three';
import type { PatchConfig } from '../types';
import { clamp } from '../core/angles';

const SPHERE_RADIUS = 500;
const INSET = 0.95;
const DEG = Math.PI / 180;

/** The resolved look of a patch; explicit zeros are kept, defaults fill only absent values. */
export function resolvePatch(config: PatchConfig): { radius: number; opacity: number; rotation: number } {
  const size = clamp(finite(config.size) ?? 0.3, 0.05, 1);
  const opacity = clamp(finite(config.opacity) ?? 1, 0, 1);
  return { radius: SPHERE_RADIUS * size, opacity, rotation: (finite(config.rotation) ?? 0) * DEG };
}

function finite(n: unknown): number | undefined {
  return typeof n === 'number' && Number.isFinite(n) ? n : undefined;
}

/** Round images over the nadir and the zenith. */
export class PatchManager {
  private parent: Object3D | null = null;
  private nadir: Mesh | null = null;
  private zenith: Mesh | null = null;
  private readonly loader = new TextureLoader();

  /** `onChange` is told whenever what the patches show has changed (an image arriving too). */
  constructor(
    private readonly scene: Scene,
    private readonly onChange: () => void = () => undefined,
  ) {
    this.loader.setCrossOrigin('anonymous');
  }

  setParent(object: Object3D | null): void {
    this.parent = object;
    const target = object ?? this.scene;
    for (const mesh of [this.nadir, this.zenith]) if (mesh) target.add(mesh);
    this.onChange();
  }

  setPatches(nadir?: PatchConfig | null, zenith?: PatchConfig | null): void {
    this.disposePatches();
    if (nadir) this.nadir = this.build(nadir, -1);
    if (zenith) this.zenith = this.build(zenith, 1);
    this.onChange();
  }

  getPatches(): { nadir: Mesh | null; zenith: Mesh | null } {
    return { nadir: this.nadir, zenith: this.zenith };
  }

  dispose(): void {
    this.disposePatches();
  }

  private build(config: PatchConfig, side: 1 | -1): Mesh {
    const { radius, opacity, rotation } = resolvePatch(config);
    const material = new MeshBasicMaterial({ transparent: true, opacity, depthWrite: false, side: DoubleSide });
    if (config.url) {
      material.map = this.loader.load(
        config.url,
        (t) => {
          t.colorSpace = SRGBColorSpace;
          t.minFilter = LinearFilter;
          t.magFilter = LinearFilter;
          t.needsUpdate = true;
          material.needsUpdate = true;
          this.onChange();
        },
        undefined,
        () => {
          /* a missing patch image leaves the disc without it */
        },
      );
      material.map.colorSpace = SRGBColorSpace;
    }
    const mesh = new Mesh(new CircleGeometry(radius, 64), material);
    mesh.rotation.x = side < 0 ? -Math.PI / 2 : Math.PI / 2;
    mesh.position.y = side * SPHERE_RADIUS * INSET;
    mesh.rotateZ(rotation);
    mesh.renderOrder = 1;
    mesh.name = side < 0 ? 'skyweavejs-nadir' : 'skyweavejs-zenith';
    (this.parent ?? this.scene).add(mesh);
    return mesh;
  }

  private disposePatches(): void {
    for (const mesh of [this.nadir, this.zenith]) {
      if (!mesh) continue;
      mesh.removeFromParent();
      mesh.geometry.dispose();
      const material = mesh.material as MeshBasicMaterial;
      material.map?.dispose();
      material.dispose();
    }
    this.nadir = null;
    this.zenith = null;
  }
}
