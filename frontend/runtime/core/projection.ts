import {
  BackSide,
  BoxGeometry,
  CubeTexture,
  DoubleSide,
  Mesh,
  MeshBasicMaterial,
  PlaneGeometry,
  ShaderMaterial,
  SphereGeometry,
  Texture,
  type Material,
  type Object3D,
} from 'three';
import type { ProjectionMode, StereoLayout } from '../types';

export const LEFT_EYE_LAYER = 1;
export const RIGHT_EYE_LAYER = 2;
export const SPHERE_RADIUS = 500;
const SPHERE_WIDTH_SEGMENTS = 60;
const SPHERE_HEIGHT_SEGMENTS = 40;
const CUBE_SIZE = 1000;
const DEG = Math.PI / 180;

const CUBE_VERTEX = /* glsl */ `
varying vec3 vWorldDirection;
void main() {
  vWorldDirection = (modelMatrix * vec4(position, 0.0)).xyz;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;

const CUBE_FRAGMENT = /* glsl */ `
uniform samplerCube uCube;
varying vec3 vWorldDirection;
void main() {
  gl_FragColor = textureCube(uCube, normalize(vWorldDirection));
  #include <colorspace_fragment>
}`;

const PLANET_VERTEX = /* glsl */ `
varying vec2 vUv;
void main() {
  vUv = uv;
  gl_Position = vec4(position.xy, 0.0, 1.0);
}`;

// Inverse stereographic projection around the view direction; the side vector does not depend on
// the pitch, so the picture stays continuous when vlookat passes the poles.
const PLANET_FRAGMENT = /* glsl */ `
uniform sampler2D uTexture;
uniform float uHlookat;
uniform float uVlookat;
uniform float uZoom;
uniform float uAspect;
varying vec2 vUv;
const float PI = 3.141592653589793;
void main() {
  vec2 p = (vUv - 0.5) * 2.0;
  p.x *= uAspect;
  p /= uZoom;
  float r = length(p);
  float theta = 2.0 * atan(r);
  float phi = atan(p.y, p.x);
  float h = radians(uHlookat);
  float v = radians(uVlookat);
  vec3 forward = vec3(cos(v) * cos(h), sin(v), cos(v) * sin(h));
  vec3 right = vec3(-sin(h), 0.0, cos(h));
  vec3 up = cross(right, forward);
  vec3 d = forward * cos(theta) + (right * cos(phi) + up * sin(phi)) * sin(theta);
  float lat = asin(clamp(d.y, -1.0, 1.0));
  float lon = atan(d.z, d.x);
  vec2 uv = vec2(fract(lon / (2.0 * PI)), (lat + PI / 2.0) / PI);
  gl_FragColor = texture2D(uTexture, uv);
  #include <colorspace_fragment>
}`;

/** Builds and owns the meshes a panorama is drawn on, and applies its levelling. */
export class ProjectionManager {
  private mode: ProjectionMode = 'equirectangular';
  private meshes: Mesh[] = [];
  private roll = 0;
  private pitch = 0;
  private stereoLayout: StereoLayout = 'none';
  private eyeTextures: Texture[] = [];
  /** The current plain (mono) sphere, whose geometry and material outlive it. */
  private sphere: Mesh | null = null;
  /** Geometry and material of the last plain sphere, for the next one to draw with. */
  private spare: { geometry: SphereGeometry; material: MeshBasicMaterial } | null = null;

  setMode(mode: ProjectionMode): void {
    this.mode = mode;
  }

  getMode(): ProjectionMode {
    return this.mode;
  }

  getStereoLayout(): StereoLayout {
    return this.stereoLayout;
  }

  setOrientation(roll: number, pitch: number): void {
    this.roll = Number.isFinite(roll) ? roll : 0;
    this.pitch = Number.isFinite(pitch) ? pitch : 0;
    for (const mesh of this.meshes) this.orient(mesh);
  }

  getOrientation(): { roll: number; pitch: number } {
    return { roll: this.roll, pitch: this.pitch };
  }

  createEquirectangularMesh(texture: Texture, stereo: StereoLayout = 'none'): Mesh | [Mesh, Mesh] {
    this.release();
    if (stereo === 'top-bottom' || stereo === 'side-by-side') {
      const left = texture.clone();
      const right = texture.clone();
      if (stereo === 'top-bottom') {
        left.repeat.set(1, 0.5);
        left.offset.set(0, 0.5);
        right.repeat.set(1, 0.5);
        right.offset.set(0, 0);
      } else {
        left.repeat.set(0.5, 1);
        left.offset.set(0, 0);
        right.repeat.set(0.5, 1);
        right.offset.set(0.5, 0);
      }
      left.needsUpdate = true;
      right.needsUpdate = true;
      const leftMesh = sphereMesh(left);
      const rightMesh = sphereMesh(right);
      leftMesh.layers.set(LEFT_EYE_LAYER);
      leftMesh.layers.enable(0);
      rightMesh.layers.set(RIGHT_EYE_LAYER);
      this.eyeTextures = [left, right];
      this.stereoLayout = stereo;
      this.adopt([leftMesh, rightMesh], 'equirectangular');
      return [leftMesh, rightMesh];
    }
    const mesh = this.plainSphere(texture);
    this.adopt([mesh], 'equirectangular');
    return mesh;
  }

  createCubemapMesh(texture: CubeTexture): Mesh {
    this.release();
    const material = new ShaderMaterial({
      uniforms: { uCube: { value: texture } },
      vertexShader: CUBE_VERTEX,
      fragmentShader: CUBE_FRAGMENT,
      side: BackSide,
      depthWrite: false,
    });
    const mesh = new Mesh(new BoxGeometry(CUBE_SIZE, CUBE_SIZE, CUBE_SIZE), material);
    mesh.scale.set(-1, 1, 1);
    this.adopt([mesh], 'cubemap');
    return mesh;
  }

  createLittlePlanetMesh(texture: Texture): Mesh {
    this.release();
    const material = new ShaderMaterial({
      uniforms: {
        uTexture: { value: texture },
        uHlookat: { value: 0 },
        uVlookat: { value: -90 },
        uZoom: { value: 1 },
        uAspect: { value: 1 },
      },
      vertexShader: PLANET_VERTEX,
      fragmentShader: PLANET_FRAGMENT,
      depthTest: false,
      depthWrite: false,
      side: DoubleSide,
    });
    const mesh = new Mesh(new PlaneGeometry(2, 2), material);
    mesh.frustumCulled = false;
    this.adopt([mesh], 'littlePlanet');
    return mesh;
  }

  getCurrentMesh(): Mesh | null {
    return this.meshes[0] ?? null;
  }

  getAllMeshes(): Mesh[] {
    return [...this.meshes];
  }

  /** The texture drawn by the current mesh, whatever the projection. */
  getCurrentTexture(): Texture | null {
    const mesh = this.meshes[0];
    if (!mesh) return null;
    const material = mesh.material as MeshBasicMaterial | ShaderMaterial;
    if ('map' in material && material.map) return material.map;
    const uniforms = (material as ShaderMaterial).uniforms;
    return (uniforms?.uTexture?.value as Texture | undefined) ?? (uniforms?.uCube?.value as Texture | undefined) ?? null;
  }

  updateLittlePlanetUniforms(hlookat: number, vlookat: number, fov: number, aspect: number): void {
    if (this.mode !== 'littlePlanet') return;
    const mesh = this.meshes[0];
    if (!mesh) return;
    const uniforms = (mesh.material as ShaderMaterial).uniforms;
    if (!uniforms?.uZoom) return;
    uniforms.uHlookat.value = hlookat;
    uniforms.uVlookat.value = vlookat;
    uniforms.uZoom.value = 1 / Math.tan((fov * Math.PI) / 360);
    uniforms.uAspect.value = aspect;
  }

  /**
   * Takes the meshes off and frees them, all but the plain sphere's geometry and material: the next
   * panorama draws with those, so a scene change uploads no vertices and compiles no shader (with
   * the material gone, the renderer would drop its program). The shared mono texture belongs to
   * the renderer or its cache and stays.
   */
  release(): void {
    for (const mesh of this.meshes) {
      mesh.removeFromParent();
      if (mesh === this.sphere) {
        const material = mesh.material as MeshBasicMaterial;
        // The spare keeps no image alive.
        material.map = null;
        this.spare = { geometry: mesh.geometry as SphereGeometry, material };
        continue;
      }
      mesh.geometry.dispose();
      disposeMaterial(mesh.material);
    }
    for (const t of this.eyeTextures) t.dispose();
    this.eyeTextures = [];
    this.meshes = [];
    this.sphere = null;
    this.stereoLayout = 'none';
  }

  /** Frees the meshes and the kept sphere parts. */
  dispose(): void {
    this.release();
    this.spare?.geometry.dispose();
    this.spare?.material.dispose();
    this.spare = null;
  }

  private plainSphere(texture: Texture): Mesh {
    const spare = this.spare;
    this.spare = null;
    let mesh: Mesh;
    if (spare) {
      spare.material.map = texture;
      spare.material.needsUpdate = true;
      mesh = new Mesh(spare.geometry, spare.material);
    } else {
      mesh = sphereMesh(texture);
    }
    this.sphere = mesh;
    return mesh;
  }

  private adopt(meshes: Mesh[], mode: ProjectionMode): void {
    this.meshes = meshes;
    for (const mesh of meshes) this.orient(mesh);
    this.mode = mode;
  }

  private orient(mesh: Object3D): void {
    mesh.rotation.order = 'YXZ';
    mesh.rotation.set(this.pitch * DEG, 0, this.roll * DEG);
  }
}

function sphereMesh(texture: Texture): Mesh {
  const geometry = new SphereGeometry(SPHERE_RADIUS, SPHERE_WIDTH_SEGMENTS, SPHERE_HEIGHT_SEGMENTS);
  geometry.scale(-1, 1, 1);
  const material = new MeshBasicMaterial({ map: texture });
  return new Mesh(geometry, material);
}

function disposeMaterial(material: Material | Material[]): void {
  for (const m of Array.isArray(material) ? material : [material]) m.dispose();
}
