// How the user's custom shapes go into the runtime's shape registry, in the editor's canvas and in
// the exported page alike, so both draw a shape the same way.

export interface RegistryShape {
  id: string;
  svg: string;
}

/**
 * A library shape is a whole svg with its own view box. The runtime keeps only the content of a
 * lone nested svg, which would drop that view box (and the icon colour on it); inside a group the
 * whole svg stays and scales into the icon's 40-unit box.
 */
export function registryShapes(shapes: readonly RegistryShape[]): RegistryShape[] {
  return shapes.map((s) => ({ id: s.id, svg: `<g>${s.svg}</g>` }));
}
