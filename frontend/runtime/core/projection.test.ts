import { describe, expect, it } from 'vitest';
import { Mesh, MeshBasicMaterial, ShaderMaterial, Texture } from 'three';
import { LEFT_EYE_LAYER, ProjectionManager, RIGHT_EYE_LAYER } from './projection';

describe('ProjectionManager', () => {
  it.each([
    ['side-by-side', [0.5, 1], [0, 0], [0.5, 0]],
    ['top-bottom', [1, 0.5], [0, 0.5], [0, 0]],
  ] as const)('a %s stereo source gives one sphere per eye; the plain camera sees the left', (layout, repeat, left, right) => {
    const pm = new ProjectionManager();
    const texture = new Texture();
    const [l, r] = pm.createEquirectangularMesh(texture, layout) as [Mesh, Mesh];
    const lt = (l.material as MeshBasicMaterial).map!;
    const rt = (r.material as MeshBasicMaterial).map!;
    expect([lt.repeat.x, lt.repeat.y]).toEqual(repeat);
    expect([lt.offset.x, lt.offset.y]).toEqual(left);
    expect([rt.offset.x, rt.offset.y]).toEqual(right);
    expect(l.layers.isEnabled(0) && l.layers.isEnabled(LEFT_EYE_LAYER)).toBe(true);
    expect(r.layers.isEnabled(0)).toBe(false);
    expect(r.layers.isEnabled(RIGHT_EYE_LAYER)).toBe(true);
    pm.dispose();
    expect(pm.getAllMeshes()).toEqual([]);
    expect(pm.getStereoLayout()).toBe('none');
  });

  it('draws each plain panorama with the last one\'s geometry and material, and frees them on dispose', () => {
    const pm = new ProjectionManager();
    const first = pm.createEquirectangularMesh(new Texture()) as Mesh;
    const freed: string[] = [];
    first.geometry.addEventListener('dispose', () => freed.push('geometry'));
    (first.material as MeshBasicMaterial).addEventListener('dispose', () => freed.push('material'));
    const planet = pm.createLittlePlanetMesh(new Texture());
    pm.createEquirectangularMesh(new Texture(), 'side-by-side');
    const texture = new Texture();
    const next = pm.createEquirectangularMesh(texture) as Mesh;
    expect(next).not.toBe(first);
    expect(next.geometry).toBe(first.geometry);
    expect(next.material).toBe(first.material);
    expect((next.material as MeshBasicMaterial).map).toBe(texture);
    expect(planet.parent).toBeNull();
    expect(freed).toEqual([]);
    pm.release();
    expect((first.material as MeshBasicMaterial).map).toBeNull();
    pm.dispose();
    expect(freed.sort()).toEqual(['geometry', 'material']);
  });

  it('applies the levelling to every mesh and leaves little-planet uniforms alone outside that mode', () => {
    const pm = new ProjectionManager();
    pm.setOrientation(10, -5);
    const mesh = pm.createEquirectangularMesh(new Texture()) as Mesh;
    expect(mesh.rotation.order).toBe('YXZ');
    expect(mesh.rotation.x).toBeCloseTo((-5 * Math.PI) / 180);
    expect(mesh.rotation.z).toBeCloseTo((10 * Math.PI) / 180);
    expect(mesh.scale.x).toBe(1);

    const planet = pm.createLittlePlanetMesh(new Texture());
    const u = (planet.material as ShaderMaterial).uniforms;
    pm.updateLittlePlanetUniforms(30, -60, 90, 2);
    expect([u.uHlookat.value, u.uVlookat.value, u.uAspect.value]).toEqual([30, -60, 2]);
    expect(u.uZoom.value).toBeCloseTo(1);
    pm.setMode('equirectangular');
    pm.updateLittlePlanetUniforms(0, 0, 60, 1);
    expect(u.uHlookat.value).toBe(30);
  });
});
