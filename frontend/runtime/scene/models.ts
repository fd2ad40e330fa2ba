import { Box3, Group, Vector3, type Material, type Mesh, type Object3D, type Scene, type Texture } from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import type { ModelConfig, SphericalPosition } from '../types';

export const BASE_MODEL_SIZE = 40;
const DEG = Math.PI / 180;

export interface ModelUserData {
  fit: number;
  modelId: string;
  label?: string;
  config: ModelConfig;
}

type LoadScene = (url: string) => Promise<Object3D>;

/** The uniform factor that makes an object of largest side `largest` measure BASE_MODEL_SIZE. */
export function fitFactor(largest: number): number {
  return largest > 0 && Number.isFinite(largest) ? BASE_MODEL_SIZE / largest : 1;
}

/** glTF models placed inside the panorama sphere, each fitted to a common size. */
export class ModelManager {
  private readonly groups = new Map<string, Group>();
  private generation = 0;
  private readonly loadScene: LoadScene;

  /** `onChange` is told whenever a model arrives, goes or moves. */
  constructor(
    private readonly scene: Scene,
    loadScene?: LoadScene,
    private readonly onChange: () => void = () => undefined,
  ) {
    if (loadScene) {
      this.loadScene = loadScene;
    } else {
      const loader = new GLTFLoader();
      loader.setCrossOrigin('anonymous');
      this.loadScene = (url) => loader.loadAsync(url).then((gltf) => gltf.scene);
    }
  }

  async setModels(list: ModelConfig[] | null | undefined): Promise<void> {
    this.clear();
    const ticket = ++this.generation;
    if (!list || list.length === 0) return;
    await Promise.all(
      list.map(async (config) => {
        let root: Object3D;
        try {
          root = await this.loadScene(config.url);
        } catch (err) {
          console.warn('[skyweavejs] GLTF load failed:', config.url, err);
          return;
        }
        if (ticket !== this.generation) {
          disposeObject(root);
          return;
        }
        const box = new Box3().setFromObject(root);
        const size = box.isEmpty() ? new Vector3() : box.getSize(new Vector3());
        if (!box.isEmpty()) root.position.sub(box.getCenter(new Vector3()));
        const group = new Group();
        group.add(root);
        const data: ModelUserData = { fit: fitFactor(Math.max(size.x, size.y, size.z)), modelId: config.id, label: config.label, config: { ...config } };
        group.userData = data;
        group.name = `skyweavejs-model-${config.id}`;
        placeModel(group, config);
        const old = this.groups.get(config.id);
        if (old) this.removeGroup(old);
        this.scene.add(group);
        this.groups.set(config.id, group);
        this.onChange();
      }),
    );
  }

  getModel(id: string): Group | undefined {
    return this.groups.get(id);
  }

  getModelIds(): string[] {
    return [...this.groups.keys()];
  }

  updateModelTransform(config: ModelConfig): void {
    const group = this.groups.get(config.id);
    if (!group) return;
    (group.userData as ModelUserData).config = { ...config };
    placeModel(group, config);
    this.onChange();
  }

  updateModelPosition(id: string, position: SphericalPosition): void {
    const group = this.groups.get(id);
    if (!group) return;
    const data = group.userData as ModelUserData;
    data.config = { ...data.config, position: { ...position } };
    placeModel(group, data.config);
    this.onChange();
  }

  /** Removes every model and drops loads still in flight. */
  clear(): void {
    this.generation++;
    for (const group of this.groups.values()) this.removeGroup(group);
    this.groups.clear();
    this.onChange();
  }

  dispose(): void {
    this.clear();
  }

  private removeGroup(group: Group): void {
    group.removeFromParent();
    disposeObject(group);
  }
}

/** Places a model group by its config; absent values take their defaults, zeros are kept. */
export function placeModel(group: Object3D, config: ModelConfig): void {
  const fit = (group.userData as Partial<ModelUserData>).fit ?? 1;
  const radius = num(config.radius) ?? 100;
  const theta = (90 - (num(config.position?.vlookat) ?? 0)) * DEG;
  const phi = (num(config.position?.hlookat) ?? 0) * DEG;
  group.position.set(radius * Math.sin(theta) * Math.cos(phi), radius * Math.cos(theta), radius * Math.sin(theta) * Math.sin(phi));
  group.scale.setScalar((num(config.scale) ?? 1) * fit);
  group.rotation.set((num(config.rotationX) ?? 0) * DEG, (num(config.rotationY) ?? 0) * DEG, (num(config.rotationZ) ?? 0) * DEG, 'XYZ');
}

function num(n: unknown): number | undefined {
  return typeof n === 'number' && Number.isFinite(n) ? n : undefined;
}

function disposeObject(root: Object3D): void {
  root.traverse((obj) => {
    const mesh = obj as Mesh;
    if (mesh.geometry) mesh.geometry.dispose();
    const materials = mesh.material ? (Array.isArray(mesh.material) ? mesh.material : [mesh.material]) : [];
    for (const m of materials as Array<Material & Record<string, Texture | undefined>>) {
      for (const key of ['map', 'normalMap', 'roughnessMap', 'metalnessMap']) m[key]?.dispose();
      m.dispose();
    }
  });
}
