// How the 3D skin viewer colours its character. Without a GPU the web view compiles and runs its
// shaders on the processor: the viewer's own physically based material took over a second of the
// page's thread to compile when the page opened and most of every frame to draw, to light the
// character with one flat ambient light (its camera light is too far to add anything). The
// character's materials keep their texture, sides and alpha test but draw with a small shader of
// their own: the skin's colours as painted, each face a little darker the more it turns away from
// the camera, so that the character still reads as a body of boxes however it is turned.

/** What the viewer's materials are asked for: a hook that rewrites their shaders before compiling. */
export interface ShadedMaterial {
  onBeforeCompile: (shader: { vertexShader: string; fragmentShader: string }, renderer?: unknown) => void;
  customProgramCacheKey: () => string;
  needsUpdate: boolean;
}

/** A face turned fully away from the camera is drawn at this share of its colour; one facing it at full colour. */
export const SIDE_SHADE = 0.6;

// Written as shader language 1; the renderer declares the matrices and attributes and turns it
// into version 3 where it uses WebGL 2.
export const SKIN_VERTEX_SHADER = `
varying vec2 vSkinUv;
varying float vShade;
void main() {
  vSkinUv = uv;
  vec3 facing = normalize(normalMatrix * normal);
  vShade = ${SIDE_SHADE.toFixed(2)} + ${(1 - SIDE_SHADE).toFixed(2)} * abs(facing.z);
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
`;

// The inner layer is opaque whatever the texture's alpha, as the game draws it; the outer layer
// (with its alpha test) leaves out the pixels the skin does not paint. The colour is written as
// the texture holds it, with no conversion: the texture's values are the colours to show.
export const SKIN_FRAGMENT_SHADER = `
uniform sampler2D map;
uniform float alphaTest;
uniform float opacity;
varying vec2 vSkinUv;
varying float vShade;
void main() {
  vec4 texel = texture2D(map, vSkinUv);
#ifdef USE_ALPHATEST
  if (texel.a < alphaTest) discard;
  gl_FragColor = vec4(texel.rgb * vShade, texel.a * opacity);
#else
  gl_FragColor = vec4(texel.rgb * vShade, 1.0);
#endif
}
`;

const PROGRAM_KEY = "vellumark-skin-shading-1";

/**
 * Has every material draw with the small shader. Materials that differ only in their polygon
 * offset share one compiled program; the opaque and the see-through layer compile one each.
 */
export function shadeCheaply(materials: Iterable<ShadedMaterial>): void {
  for (const material of materials) {
    material.onBeforeCompile = (shader) => {
      shader.vertexShader = SKIN_VERTEX_SHADER;
      shader.fragmentShader = SKIN_FRAGMENT_SHADER;
    };
    material.customProgramCacheKey = () => PROGRAM_KEY;
    material.needsUpdate = true;
  }
}
