/*
 * Holds the GLSL texts of the renderer's programs and hands them out by index through
 * shaderSource. Shared input blocks have to match the outputs of their vertex texts in name and
 * type. One group shades the scene in colour and leans on the prelude for light, shadow and fog. A
 * second writes normal, category, height and tag into two targets, from which the composite text
 * draws a line picture or a tag map. The rest covers shadow depth, sky, underlays and guide lines.
 */
#include "render/ui/shaders.h"

#include <array>
#include <string>

namespace tarvane {

namespace {

// Shared pieces of more than one text; the texts are built once at start.

// The tunnel cut: is the point inside one of the tunnel tubes? Only the
// segments of a tunnel whose plan box holds the point are tested.
const char* const kTunnelGlsl = R"GLSL(
uniform int uTunN;
uniform vec4 uTunBox[32];
uniform ivec2 uTunSeg[32];
uniform vec4 uTunA[192];
uniform vec4 uTunB[192];

bool insideTunnel(vec3 p) {
  for (int t = 0; t < min(uTunN, 32); ++t) {
    vec4 box = uTunBox[t];
    if (p.x < box.x || p.z < box.y || p.x > box.z || p.z > box.w) continue;
    int first = uTunSeg[t].x;
    int last = min(first + uTunSeg[t].y, 192);
    for (int s = max(first, 0); s < last; ++s) {
      vec4 a = uTunA[s];
      vec3 e = uTunB[s].xyz - a.xyz;
      float len2 = dot(e.xz, e.xz);
      if (len2 < 1e-6) continue;
      float k = dot(p.xz - a.xz, e.xz) / len2;
      if (k < 0.0 || k > 1.0) continue;
      vec3 c = a.xyz + e * k;
      float up = p.y - c.y;
      vec2 side = p.xz - c.xz;
      if (up > -1.5 && dot(side, side) + up * up < a.w * a.w) return true;
    }
  }
  return false;
}
)GLSL";

// Vertex stage of the solid program, shared with the linework twin.
const char* const kSolidVaryingsIn = R"GLSL(
in vec3 vPos;
in vec3 vNrm;
in vec3 vTint;
flat in int vMat;
)GLSL";

// vRect is the item's atlas rectangle, origin in xy and size in zw. vParams holds the repeat
// length in x, the dash in y, the gap in z, and in w a flag that paints plain grey. Both are flat,
// so the vertices of a triangle should carry the same values: only one of them is read.
const char* const kDecalVaryingsIn = R"GLSL(
in vec3 vPos;
in vec3 vNrm;
in vec2 vUV;
flat in vec4 vRect;
flat in vec4 vParams;
in vec4 vTint;
)GLSL";

// Along-track coordinate of a painted item: dashes cut the gaps out, a
// repeat length tiles the picture, else it is stretched once. Sets u (the
// wrapped coordinate) and cu (the continuous one, for gradients).
const char* const kDecalTrackGlsl = R"GLSL(
bool decalTrack(float uRaw, out float u, out float cu) {
  if (vParams.z > 0.0) {
    float dash = max(vParams.y, 1e-4);
    float m = mod(uRaw, dash + vParams.z);
    if (m > dash) return false;
    u = m / dash;
    cu = uRaw / dash;
  } else if (vParams.x > 0.0) {
    cu = uRaw / vParams.x;
    u = fract(cu);
  } else {
    cu = uRaw;
    u = clamp(uRaw, 0.0, 1.0);
  }
  return true;
}
)GLSL";

// Read by the colour and the G-buffer fragment text alike, so a change here has to be made in the
// outputs of kModelVertText too.
const char* const kModelVaryingsIn = R"GLSL(
in vec3 vPos;
in vec3 vNrm;
in vec2 vUV;
in vec3 vCol;
flat in vec4 vTint;
)GLSL";

// The first target takes the normal packed into 0..1 and the category in alpha, the second the
// world height in r and the tag in g. Heights and tags go in unscaled, so the second target needs
// a float format.
const char* const kGbufOut = R"GLSL(
layout(location = 0) out vec4 outNormal;
layout(location = 1) out vec4 outHeightClass;
)GLSL";

// Neither this text nor the colour fragment texts that use it hold a #version line: that line has
// to come first, then this text, then theirs. shadowAt averages nine depth comparisons, and shifts
// the point along its normal and subtracts 0.0007 so that a surface does not shadow itself; points
// outside the map count as lit. shade mixes in the highlight after lighting but before fog and
// ends with gamma 2.2, so its result must not be encoded again.
const char* const kPreludeText = R"GLSL(
uniform float uClipY;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform float uFogStart;
uniform mat4 uLightVP;
uniform sampler2DShadow uShadow;
uniform int uShadows;
uniform vec4 uHighlight;

float shadowAt(vec3 p, vec3 n) {
  if (uShadows == 0) return 1.0;
  vec4 lp = uLightVP * vec4(p + n * 0.06, 1.0);
  vec3 c = lp.xyz / lp.w * 0.5 + 0.5;
  if (c.x < 0.0 || c.x > 1.0 || c.y < 0.0 || c.y > 1.0 || c.z > 1.0) return 1.0;
  vec2 texel = 1.2 / vec2(textureSize(uShadow, 0));
  float sum = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x)
      sum += texture(uShadow, vec3(c.xy + vec2(x, y) * texel, c.z - 0.0007));
  return sum / 9.0;
}

vec3 applyFog(vec3 c, vec3 p) {
  float d = distance(p, uCamPos);
  float f = 1.0 - exp(-pow(max(d - uFogStart, 0.0) * uFogDensity, 1.6));
  return mix(c, uFogColor, clamp(f, 0.0, 1.0));
}

vec3 shade(vec3 albedo, vec3 n, vec3 p, float spec, float shininess) {
  float nd = max(dot(n, uSunDir), 0.0);
  float sh = nd > 0.0 ? shadowAt(p, n) : 0.0;
  vec3 ambient = mix(uGroundColor, uSkyColor, 0.5 * n.y + 0.5);
  vec3 c = albedo * (0.62 * ambient + uSunColor * nd * sh);
  vec3 h = normalize(normalize(uCamPos - p) + uSunDir);
  c += uSunColor * pow(max(dot(n, h), 0.0), shininess) * spec * sh;
  c = mix(c, uHighlight.rgb, uHighlight.a);
  c = applyFog(c, p);
  return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2));
}
)GLSL";

// The material number arrives as a float and is rounded, so 1.9999 becomes 2 rather than 1.
const char* const kSolidVertText = R"GLSL(#version 410 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec3 aTint;
layout(location = 3) in float aMat;
uniform mat4 uVP;
uniform mat4 uModel;
out vec3 vPos;
out vec3 vNrm;
out vec3 vTint;
flat out int vMat;
void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
  vPos = world.xyz;
  vNrm = mat3(uModel) * aNrm;
  vTint = aTint;
  vMat = int(aMat + 0.5);
  gl_Position = uVP * world;
}
)GLSL";

// Projects the textures along three axes, weighted by the fourth power of the normal, so that
// steep sides are not smeared: flat ground takes xz alone, a 45 degree slope facing x takes half
// xz and half zy. The normal map uses just the xz projection and fades out with w.y. uGround adds
// the tunnel cut and a grid laid over the finished colour. For a grid size of 10 the fine lines
// are gone at 10 * 120 = 1200 and the tenfold ones at 100 * 60 = 6000.
const std::string kSolidFragText = std::string(kSolidVaryingsIn) + kTunnelGlsl + R"GLSL(
uniform sampler2DArray uAlbedo;
uniform sampler2DArray uNormal;
uniform vec3 uScale;
uniform int uGround;
uniform vec4 uGrid;
out vec4 fragColor;

float latticeHash(vec2 cell) { return fract(sin(dot(cell, vec2(127.1, 311.7))) * 43758.5453); }

float vnoise(vec2 x) {
  vec2 i = floor(x);
  vec2 f = fract(x);
  vec2 w = f * f * (3.0 - 2.0 * f);
  return mix(mix(latticeHash(i), latticeHash(i + vec2(1.0, 0.0)), w.x),
             mix(latticeHash(i + vec2(0.0, 1.0)), latticeHash(i + vec2(1.0, 1.0)), w.x), w.y);
}

void main() {
  if (vPos.y > uClipY) discard;
  if (uGround == 1 && uTunN > 0 && insideTunnel(vPos)) discard;
  int m = clamp(vMat, 0, 2);
  float layer = float(m);
  vec3 p = vPos / uScale[m];
  vec3 n = normalize(vNrm);
  vec3 w = pow(abs(n), vec3(4.0));
  w /= max(w.x + w.y + w.z, 1e-6);
  vec3 albedo = texture(uAlbedo, vec3(p.zy, layer)).rgb * w.x +
                texture(uAlbedo, vec3(p.xz, layer)).rgb * w.y +
                texture(uAlbedo, vec3(p.xy, layer)).rgb * w.z;
  vec3 nm = texture(uNormal, vec3(p.xz, layer)).rgb * 2.0 - 1.0;
  vec3 pn = normalize(vec3(nm.x, nm.z, nm.y));
  n = normalize(mix(n, pn * sign(n.y + 1e-4), 0.65 * w.y));
  albedo *= vTint;
  if (m == 2) {
    float v = 0.6 * vnoise(0.03 * vPos.xz) + 0.4 * vnoise(0.21 * vPos.xz);
    albedo *= mix(vec3(0.82, 0.86, 0.80), vec3(1.12, 1.08, 0.95), v);
  }
  float spec = m == 0 ? 0.10 : (m == 1 ? 0.06 : 0.02);
  vec3 c = shade(albedo, n, vPos, spec, 24.0);
  if (uGround == 1 && uGrid.y > 0.5) {
    float d = distance(vPos, uCamPos);
    for (int k = 0; k < 2; ++k) {
      float size = k == 0 ? uGrid.x : 10.0 * uGrid.x;
      vec2 g = vPos.xz / size;
      vec2 a = abs(fract(g - 0.5) - 0.5) / max(fwidth(g), vec2(1e-5));
      float line = 1.0 - min(min(a.x, a.y), 1.0);
      float fade = clamp(1.0 - d / (size * (k == 0 ? 120.0 : 60.0)), 0.0, 1.0);
      c = mix(c, vec3(0.95, 0.97, 1.0), line * fade * (k == 0 ? 0.08 : 0.16));
    }
  }
  fragColor = vec4(c, 1.0);
}
)GLSL";

const char* const kDecalVertText = R"GLSL(#version 410 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aRect;
layout(location = 4) in vec4 aParams;
layout(location = 5) in vec4 aTint;
uniform mat4 uVP;
out vec3 vPos;
out vec3 vNrm;
out vec2 vUV;
flat out vec4 vRect;
flat out vec4 vParams;
out vec4 vTint;
void main() {
  vPos = aPos;
  vNrm = aNrm;
  vUV = aUV;
  vRect = aRect;
  vParams = aParams;
  vTint = aTint;
  gl_Position = uVP * vec4(aPos, 1.0);
}
)GLSL";

const std::string kDecalFragText = std::string(kDecalVaryingsIn) + kDecalTrackGlsl + R"GLSL(
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
  if (vPos.y > uClipY) discard;
  float u, cu;
  if (!decalTrack(vUV.x, u, cu)) discard;
  vec2 uv = vRect.xy + vec2(u, clamp(vUV.y, 0.0, 1.0)) * vRect.zw;
  // Gradients of the continuous coordinate: the wrap of u must not pick a
  // coarse mip level along the seam.
  vec2 g = vec2(cu, vUV.y) * vRect.zw;
  vec4 t = textureGrad(uAtlas, uv, dFdx(g), dFdy(g));
  float a = (t.a - 0.45) / max(fwidth(t.a), 0.001) + 0.5;
  if (a <= 0.0) discard;
  vec3 albedo = t.rgb / max(t.a, 0.2) * vTint.rgb;
  if (vParams.w > 0.5) albedo = vec3(0.42, 0.43, 0.45);
  fragColor = vec4(shade(0.9 * albedo, normalize(vNrm), vPos, 0.12, 40.0),
                   clamp(a, 0.0, 1.0) * vTint.a);
}
)GLSL";

// A mat4 attribute takes four locations, so aInst fills 4 to 7 and the tint follows at 8. Normals
// are normalised again because an instance matrix may scale.
const char* const kModelVertText = R"GLSL(#version 410 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec3 aCol;
layout(location = 4) in mat4 aInst;
layout(location = 8) in vec4 aTint;
uniform mat4 uVP;
out vec3 vPos;
out vec3 vNrm;
out vec2 vUV;
out vec3 vCol;
flat out vec4 vTint;
void main() {
  vec4 world = aInst * vec4(aPos, 1.0);
  vPos = world.xyz;
  vNrm = normalize(mat3(aInst) * aNrm);
  vUV = aUV;
  vCol = aCol;
  vTint = aTint;
  gl_Position = uVP * world;
}
)GLSL";

// The alpha cut at 0.45 gives holes without blending or sorting. Back faces get a flipped normal,
// so thin shapes are lit properly from both sides.
const std::string kModelFragText = std::string(kModelVaryingsIn) + R"GLSL(
uniform sampler2D uTex;
uniform int uAlphaTest;
out vec4 fragColor;
void main() {
  if (vPos.y > uClipY) discard;
  vec4 t = texture(uTex, vUV);
  if (uAlphaTest == 1 && t.a < 0.45) discard;
  vec3 albedo = t.rgb * vCol * vTint.rgb;
  vec3 n = normalize(vNrm);
  if (!gl_FrontFacing) n = -n;
  fragColor = vec4(shade(albedo, n, vPos, 0.15, 32.0), 1.0);
}
)GLSL";

// Keeps the locations of kModelVertText and leaves some out, so the same vertex setup fits both
// programs.
const char* const kModelDepthVertText = R"GLSL(#version 410 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUV;
layout(location = 4) in mat4 aInst;
uniform mat4 uVP;
out vec2 vUV;
void main() {
  vUV = aUV;
  gl_Position = uVP * aInst * vec4(aPos, 1.0);
}
)GLSL";

// The cut at 0.45 has to equal the one in kModelFragText, or shadows would not fit the visible
// outline.
const char* const kModelDepthFragText = R"GLSL(#version 410 core
in vec2 vUV;
uniform sampler2D uTex;
uniform int uAlphaTest;
void main() {
  if (uAlphaTest == 1 && texture(uTex, vUV).a < 0.45) discard;
}
)GLSL";

const char* const kDepthVertText = R"GLSL(#version 410 core
layout(location = 0) in vec3 aPos;
uniform mat4 uVP;
uniform mat4 uModel;
void main() { gl_Position = uVP * uModel * vec4(aPos, 1.0); }
)GLSL";

// Depth comes from gl_Position without any fragment output, so the body can stay empty.
const char* const kDepthFragText = R"GLSL(#version 410 core
void main() {}
)GLSL";

// Only the x of aInfo is used, as the water depth; the normal is worked out per pixel instead.
const char* const kWaterVertText = R"GLSL(#version 410 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec3 aInfo;
uniform mat4 uVP;
out vec3 vPos;
out float vDepth;
void main() {
  vPos = aPos;
  vDepth = aInfo.x;
  gl_Position = uVP * vec4(aPos, 1.0);
}
)GLSL";

// The surface itself stays flat: waves show only as a normal, taken from differences of waveHeight
// 0.05 to each side. The reflection share f runs from 0.04 looking straight down to 1 at a grazing
// angle. Colour and opacity stop changing with depth at 4: seen from above without foam, alpha
// goes from about 0.47 at depth 0 to the cap of 0.96. The preview swaps in orange and caps alpha
// at 0.75. Camera, light and fog inputs come from kPreludeText, which must stand before this text.
const char* const kWaterFragText = R"GLSL(
in vec3 vPos;
in float vDepth;
uniform float uTime;
uniform int uPreview;
out vec4 fragColor;

float waveHeight(vec2 q) {
  float t = uTime;
  return 0.25 * sin(0.9 * q.x + 1.3 * t) + 0.2 * sin(1.3 * q.y - 1.1 * t) +
         0.08 * sin(2.7 * (q.x + q.y) + 2.1 * t) + 0.05 * sin(4.1 * (q.x - q.y) - 2.7 * t);
}

void main() {
  if (vPos.y > uClipY) discard;
  vec2 q = vPos.xz;
  const float e = 0.05;
  float dx = (waveHeight(q + vec2(e, 0.0)) - waveHeight(q - vec2(e, 0.0))) / (2.0 * e);
  float dz = (waveHeight(q + vec2(0.0, e)) - waveHeight(q - vec2(0.0, e))) / (2.0 * e);
  vec3 n = normalize(vec3(-0.12 * dx, 1.0, -0.12 * dz));
  vec3 v = normalize(uCamPos - vPos);
  float f = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
  vec3 r = reflect(-v, n);
  vec3 sky = mix(uFogColor, vec3(0.22, 0.42, 0.75), pow(clamp(r.y, 0.0, 1.0), 0.55));
  float dd = clamp(vDepth / 4.0, 0.0, 1.0);
  float shadow = shadowAt(vPos, vec3(0.0, 1.0, 0.0));
  vec3 body = mix(vec3(0.10, 0.36, 0.34), vec3(0.015, 0.09, 0.13), dd) * (0.55 + 0.45 * shadow);
  vec3 c = mix(body, sky, f) + uSunColor * pow(max(dot(r, uSunDir), 0.0), 220.0) * 2.5 * shadow;
  // Full foam at the shore line, none from 0.35 m depth on.
  float foam = (1.0 - smoothstep(0.0, 0.35, vDepth)) *
               (0.5 + 0.5 * sin(2.0 * uTime + 3.0 * vPos.x + 2.0 * vPos.z));
  c = mix(c, vec3(0.9), 0.35 * foam);
  float alpha = clamp(0.45 + 0.5 * dd + 0.4 * f + 0.2 * foam, 0.0, 0.96);
  if (uPreview == 1) {
    vec3 orange = mix(vec3(1.0, 0.62, 0.18), vec3(0.95, 0.40, 0.05), dd);
    c = mix(orange, vec3(1.0, 0.85, 0.6), 0.6 * f) +
        vec3(1.0, 0.9, 0.7) * pow(max(dot(r, uSunDir), 0.0), 120.0) * 1.5;
    float shimmer = 0.5 + 0.5 * sin(3.0 * uTime + 0.35 * (vPos.x + vPos.z));
    alpha = clamp(0.38 + 0.25 * dd + 0.08 * shimmer + 0.15 * foam, 0.0, 0.75);
  }
  c = applyFog(c, vPos);
  fragColor = vec4(pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)), alpha);
}
)GLSL";

// A full-screen triangle from the vertex index alone.
const char* const kSkyVertText = R"GLSL(#version 410 core
out vec2 vNdc;
void main() {
  int i = gl_VertexID;
  vec2 p = vec2((i * 2) & 2, i & 2) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 0.9999, 1.0);
}
)GLSL";

// Unprojects the pixel on the near and far planes to get its view ray. The sky starts in the fog
// colour at the horizon, so fogged ground runs into it when both get the same uFogColor, and then
// changes fast: at ray.y = 0.1 without fog the zenith colour already has 28 percent. uWeather
// holds daylight, overcast and fog; the last two fade out the sun's disc and glow.
const char* const kSkyFragText = R"GLSL(#version 410 core
in vec2 vNdc;
uniform mat4 uInvVP;
uniform vec3 uSunDir;
uniform vec3 uFogColor;
uniform vec3 uWeather;
out vec4 fragColor;
void main() {
  vec4 a = uInvVP * vec4(vNdc, -1.0, 1.0);
  vec4 b = uInvVP * vec4(vNdc, 1.0, 1.0);
  vec3 ray = normalize(b.xyz / b.w - a.xyz / a.w);
  float daylight = uWeather.x;
  float overcast = uWeather.y;
  float fog = uWeather.z;
  vec3 zenith = mix(vec3(0.01, 0.015, 0.04),
                    mix(vec3(0.22, 0.42, 0.75), vec3(0.5, 0.52, 0.55), overcast), daylight);
  vec3 c = ray.y < 0.0 ? 0.95 * uFogColor
                       : mix(uFogColor, zenith, pow(clamp(ray.y, 0.0, 1.0), 0.55) * (1.0 - fog));
  float s = max(dot(ray, uSunDir), 0.0);
  c += vec3(1.0, 0.9, 0.7) * (3.0 * pow(s, 900.0) + 0.18 * pow(s, 12.0)) * daylight *
       (1.0 - overcast) * (1.0 - fog);
  fragColor = vec4(pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)), 1.0);
}
)GLSL";

const std::string kGbufSolidFragText =
    std::string("#version 410 core\n") + kSolidVaryingsIn + kTunnelGlsl + kGbufOut + R"GLSL(
uniform float uClipY;
uniform int uGround;
uniform float uCat;
uniform int uSem;
uniform vec4 uHighlight;

bool near3(vec3 a, vec3 b) { return all(lessThanEqual(abs(a - b), vec3(0.01))); }

void main() {
  if (vPos.y > uClipY) discard;
  if (uGround == 1 && uTunN > 0 && insideTunnel(vPos)) discard;
  int m = clamp(vMat, 0, 2);
  float category = uCat;
  if (category < 0.0) {
    category = m == 0 ? 0.30 : (m == 1 ? 0.45 : 0.15);
    // Lanes of different kinds get different categories, so they outline.
    category += fract(7.0 * dot(vTint, vec3(0.131, 0.271, 0.411))) * 0.06;
  }
  if (uHighlight.a > 1.5)
    category = 0.88;
  else if (uHighlight.a > 0.0)
    category = 0.92;
  int tag = uSem;
  if (tag < 0) {
    tag = m == 0 ? 1 : (m == 1 ? 2 : 10);
    if (m == 1 && (near3(vTint, vec3(0.78, 0.78, 0.76)) || near3(vTint, vec3(0.55)))) tag = 26;
  }
  outNormal = vec4(normalize(vNrm) * 0.5 + 0.5, category);
  outHeightClass = vec4(vPos.y, float(tag), 0.0, 1.0);
}
)GLSL";

const std::string kGbufDecalFragText =
    std::string("#version 410 core\n") + kDecalVaryingsIn + kDecalTrackGlsl + kGbufOut + R"GLSL(
uniform float uClipY;
uniform sampler2D uAtlas;
void main() {
  if (vPos.y > uClipY) discard;
  float u, cu;
  if (!decalTrack(vUV.x, u, cu)) discard;
  vec2 uv = vRect.xy + vec2(u, clamp(vUV.y, 0.0, 1.0)) * vRect.zw;
  if (textureLod(uAtlas, uv, 1.0).a < 0.5) discard;
  outNormal = vec4(normalize(vNrm) * 0.5 + 0.5, 0.62);
  outHeightClass = vec4(vPos.y, 24.0, 0.0, 1.0);
}
)GLSL";

// The red part of the tint doubles as a highlight signal: above 1.05 gives category 0.88, above
// 1.5 gives 0.92. Ordinary tints have to stay at 1.05 or lower to keep 0.76.
const std::string kGbufModelFragText =
    std::string("#version 410 core\n") + kModelVaryingsIn + kGbufOut + R"GLSL(
uniform float uClipY;
uniform sampler2D uTex;
uniform int uAlphaTest;
uniform int uSem;
void main() {
  if (vPos.y > uClipY) discard;
  if (uAlphaTest == 1 && texture(uTex, vUV).a < 0.45) discard;
  vec3 n = normalize(vNrm);
  if (!gl_FrontFacing) n = -n;
  float category = vTint.r > 1.5 ? 0.92 : (vTint.r > 1.05 ? 0.88 : 0.76);
  outNormal = vec4(n * 0.5 + 0.5, category);
  outHeightClass = vec4(vPos.y, float(uSem), 0.0, 1.0);
}
)GLSL";

// The normal (0.5, 1.0, 0.5) points straight up once unpacked, so waves leave no lines in the
// composite. uCat chooses the fill.
const std::string kGbufWaterFragText = std::string("#version 410 core\n") + kGbufOut + R"GLSL(
in vec3 vPos;
in float vDepth;
uniform float uClipY;
uniform float uCat;
void main() {
  if (vPos.y > uClipY) discard;
  outNormal = vec4(0.5, 1.0, 0.5, uCat);
  outHeightClass = vec4(vPos.y, 23.0, 0.0, 1.0);
}
)GLSL";

// Vertex ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), one triangle that covers the screen
// without a vertex buffer.
const char* const kCompositeVertText = R"GLSL(#version 410 core
void main() {
  int i = gl_VertexID;
  gl_Position = vec4(vec2((i * 2) & 2, i & 2) * 2.0 - 1.0, 0.0, 1.0);
}
)GLSL";

const char* const kCompositeFragText = R"GLSL(#version 410 core
uniform sampler2D uN;
uniform sampler2D uH;
uniform sampler2D uD;
uniform int uPersp;
uniform float uNear;
uniform float uFar;
uniform float uPxPerM;
uniform float uClipY;
uniform int uClipOn;
uniform int uDark;
uniform int uSemantic;
uniform vec3 uPal[29];
out vec4 fragColor;

const vec3 kPaper = vec3(0.985, 0.99, 1.0);
const vec3 kInk = vec3(0.10, 0.19, 0.36);

float viewDistance(float d) {
  if (uPersp == 0) return uNear + d * (uFar - uNear);
  return 2.0 * uNear * uFar / (uFar + uNear - (2.0 * d - 1.0) * (uFar - uNear));
}

vec3 darkLook(vec3 c) {
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  return clamp(c + (1.0 - 2.0 * luma), 0.0, 1.0);
}

vec3 fillOf(float c) {
  if (c < 0.1) return vec3(0.90, 0.91, 0.93);
  if (c < 0.12) return vec3(0.86, 0.87, 0.89);
  if (c < 0.22) return kPaper;
  if (abs(c - 0.24) <= 0.01) return vec3(0.86, 0.93, 1.0);
  if (abs(c - 0.27) <= 0.01) return vec3(1.0, 0.80, 0.55);
  if (c < 0.40) return vec3(0.93, 0.94, 0.96);
  if (c < 0.58) return vec3(1.0);
  if (c < 0.70) return mix(kPaper, kInk, 0.30);
  if (c < 0.85) return vec3(0.97, 0.96, 0.94);
  if (c < 0.90) return vec3(0.86, 0.89, 0.95);
  return vec3(0.78, 0.80, 0.84);
}

void main() {
  ivec2 px = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(uD, 0) - 1;
  vec4 n0 = texelFetch(uN, px, 0);
  vec2 hc0 = texelFetch(uH, px, 0).rg;
  float d0 = texelFetch(uD, px, 0).r;
  bool background = d0 >= 1.0;
  if (uSemantic == 1) {
    int tag = background ? 11 : int(floor(hc0.g + 0.5));
    fragColor = vec4(uPal[clamp(tag, 0, 28)], 1.0);
    return;
  }
  ivec2 offsets[4] = ivec2[4](ivec2(1, 0), ivec2(-1, 0), ivec2(0, 1), ivec2(0, -1));
  if (background) {
    vec3 col = kPaper;
    for (int i = 0; i < 4; ++i)
      if (texelFetch(uD, clamp(px + offsets[i], ivec2(0), last), 0).r < 1.0) col = kInk;
    if (uDark == 1) col = darkLook(col);
    fragColor = vec4(col, 1.0);
    return;
  }
  float h0 = hc0.r;
  float z0 = viewDistance(d0);
  float ppm = uPersp == 1 ? uPxPerM / max(z0, 0.01) : uPxPerM;
  float minor = ppm > 6.0 ? 1.0 : (ppm > 1.2 ? 5.0 : 25.0);
  float major = 5.0 * minor;
  float dz = max(0.35, 0.012 * z0);
  float edge = 0.0;
  float contour = 0.0;
  for (int i = 0; i < 4; ++i) {
    ivec2 q = clamp(px + offsets[i], ivec2(0), last);
    float dq = texelFetch(uD, q, 0).r;
    if (dq >= 1.0) {
      edge = 1.0;
      continue;
    }
    vec4 nq = texelFetch(uN, q, 0);
    if (abs(nq.a - n0.a) > 0.015) edge = 1.0;
    if (distance(nq.rgb, n0.rgb) > 0.35) edge = max(edge, 0.8);
    if (abs(viewDistance(dq) - z0) > dz) edge = 1.0;
    if (n0.a < 0.2 && nq.a < 0.2) {
      float hq = texelFetch(uH, q, 0).r;
      if (floor(hq / major) != floor(h0 / major))
        contour = max(contour, 0.75);
      else if (floor(hq / minor) != floor(h0 / minor))
        contour = max(contour, 0.35);
    }
  }
  vec3 fill = fillOf(n0.a);
  vec3 normal = normalize(n0.rgb * 2.0 - 1.0);
  float lightness = 0.86 + 0.14 * clamp(dot(normal, normalize(vec3(0.35, 0.85, 0.40))), 0.0, 1.0);
  fill *= uPersp == 1 ? lightness : mix(1.0, lightness, 0.5);
  float ink = max(edge, 0.55 * contour) * mix(0.35, 1.0, clamp((ppm - 0.6) / 3.0, 0.0, 1.0));
  if (uClipOn == 1) ink *= 1.0 - clamp((uClipY - h0) / 60.0, 0.0, 0.7);
  vec3 line = edge >= contour ? kInk : vec3(0.40, 0.50, 0.66);
  vec3 col = mix(fill, line, ink);
  if (uDark == 1) col = darkLook(col);
  fragColor = vec4(col, 1.0);
}
)GLSL";

const char* const kUnderlayImageVertText = R"GLSL(#version 410 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
uniform mat4 uVP;
out vec2 vUV;
void main() {
  vUV = aUV;
  gl_Position = uVP * vec4(aPos, 1.0);
}
)GLSL";

// Modes 1 and 2 fade the picture towards white or black and write alpha 1, as these leave the
// background unchanged in a multiplying or an adding blend; otherwise the opacity goes out as
// alpha. Coordinates outside 0..1 are dropped, so border texels do not smear outward.
const char* const kUnderlayImageFragText = R"GLSL(#version 410 core
in vec2 vUV;
uniform sampler2D uTex;
uniform float uOpacity;
uniform int uMode;
out vec4 fragColor;
void main() {
  if (vUV.x < 0.0 || vUV.x > 1.0 || vUV.y < 0.0 || vUV.y > 1.0) discard;
  vec4 t = texture(uTex, vUV);
  float a = t.a * uOpacity;
  if (a <= 0.003) discard;
  if (uMode == 1)
    fragColor = vec4(mix(vec3(1.0), t.rgb, a), 1.0);
  else if (uMode == 2)
    fragColor = vec4(mix(vec3(0.0), t.rgb, a), 1.0);
  else
    fragColor = vec4(t.rgb, a);
}
)GLSL";

// gl_PointSize takes effect only while GL_PROGRAM_POINT_SIZE is enabled.
const char* const kUnderlayPointVertText = R"GLSL(#version 410 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aCol;
uniform mat4 uVP;
uniform float uSize;
out vec3 vCol;
void main() {
  vCol = aCol;
  gl_PointSize = uSize;
  gl_Position = uVP * vec4(aPos, 1.0);
}
)GLSL";

// gl_PointCoord runs from 0 to 1 across the point, so a squared distance above 0.25 from its
// middle lies outside the inscribed circle.
const char* const kUnderlayPointFragText = R"GLSL(#version 410 core
in vec3 vCol;
uniform float uOpacity;
out vec4 fragColor;
void main() {
  vec2 d = gl_PointCoord - vec2(0.5);
  if (dot(d, d) > 0.25) discard;
  fragColor = vec4(vCol, uOpacity);
}
)GLSL";

// The two locations match the attribute setup in drawLines.
const char* const kLinesVertText = R"GLSL(#version 410 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aCol;
uniform mat4 uVP;
out vec4 vCol;
void main() {
  vCol = aCol;
  gl_Position = uVP * vec4(aPos, 1.0);
}
)GLSL";

// With uManual the caller has no depth buffer bound: test against the
// given depth texture by hand.
const char* const kLinesFragText = R"GLSL(#version 410 core
in vec4 vCol;
uniform int uManual;
uniform sampler2D uD;
uniform vec2 uSize;
out vec4 fragColor;
void main() {
  if (uManual == 1 && gl_FragCoord.z > texture(uD, gl_FragCoord.xy / uSize).r + 1e-6) discard;
  fragColor = vCol;
}
)GLSL";

// Callers pick a text by position, so the order here and the entry numbers have to change
// together. The c_str() pointers hold because the strings are constant and defined higher up in
// the same file, hence built first; static initialisers of other files cannot count on that.
const std::array<const char*, kShaderCount> kSources = {
    kPreludeText,
    kSolidVertText,
    kSolidFragText.c_str(),
    kDecalVertText,
    kDecalFragText.c_str(),
    kModelVertText,
    kModelFragText.c_str(),
    kModelDepthVertText,
    kModelDepthFragText,
    kDepthVertText,
    kDepthFragText,
    kWaterVertText,
    kWaterFragText,
    kSkyVertText,
    kSkyFragText,
    kGbufSolidFragText.c_str(),
    kGbufDecalFragText.c_str(),
    kGbufModelFragText.c_str(),
    kGbufWaterFragText.c_str(),
    kCompositeVertText,
    kCompositeFragText,
    kUnderlayImageVertText,
    kUnderlayImageFragText,
    kUnderlayPointVertText,
    kUnderlayPointFragText,
    kLinesVertText,
    kLinesFragText,
};

}  // namespace

const char* shaderSource(std::size_t entry) {
  // An entry past the end gets an empty text instead of a read outside the array.
  if (entry >= kShaderCount) return "";
  return kSources[entry];
}

}  // namespace tarvane
