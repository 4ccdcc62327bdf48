/*
 * Draws a look on the graphics card: the shader works out each output pixel from two textures and
 * a set of uniforms, over one rectangle that fills the viewport. Functions finds the GL entry
 * points first, then the constructor builds the program and the textures, which live as long as
 * the object. draw() brings the processor's state over, the light by changed rows and the bloom
 * whole, sets the uniforms anew and draws. The light's size, remembered between draws, decides
 * between a full and a partial upload. readBack() belongs after draw() and before the buffers are
 * swapped.
 */
#include "console/window/GlLook.hpp"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <string>

#include "console/window/SdlWindow.hpp"

namespace orx {

namespace {

// Passes the corners through untransformed, so draw() gives them in clip coordinates, -1 to 1, and
// no matrix of the context matters.
constexpr const char* vertexShader = R"(#version 130
void main() { gl_Position = gl_Vertex; }
)";

// The steps of LookRenderer, for one output pixel: where the tube takes its light from, the picture
// there enlarged by whole factors and smoothed (or the border), the scan lines and the bloom, then
// the glass's grille and vignette, the flicker and noise, contrast and brightness.
constexpr const char* fragmentShader = R"(#version 130
uniform sampler2D light;
uniform sampler2D bloom;
uniform vec2 outputSize;
uniform vec4 picture;  // left, top, width, height
uniform vec2 screenSize;
uniform vec2 factors;
uniform vec3 borderLight;
uniform float depth;
uniform float blurring;
uniform float rowsPerPixel;
uniform float bloomAmount;
uniform float bloomCell;
uniform vec2 bloomSize;
uniform float bend;
uniform float vignette;
uniform int mask;
uniform float maskDim;
uniform float flicker;
uniform float scale;
uniform float offset;
uniform float noise;
uniform uint noiseSeed;
uniform bool monochrome;
uniform vec3 phosphor;

// The two enlarged pixels around `at` (an output coordinate, pixel centres at .5) along one side.
void around(float at, float start, float shown, float count, float factor, out int first, out int second,
            out float weight, out bool inside) {
  float u = (at - start) * count * factor / shown - 0.5;
  float base = floor(u);
  float last = count * factor - 1.0;
  first = int(floor(clamp(base, 0.0, last) / factor));
  second = int(floor(clamp(base + 1.0, 0.0, last) / factor));
  weight = u - base;
  float pixel = floor(at);
  inside = pixel >= start && pixel < start + shown;
}

vec3 flatLight(vec2 at) {
  int c0, c1, r0, r1;
  float wx, wy;
  bool inX, inY;
  around(at.x, picture.x, picture.z, screenSize.x, factors.x, c0, c1, wx, inX);
  around(at.y, picture.y, picture.w, screenSize.y, factors.y, r0, r1, wy, inY);
  vec3 shade = borderLight;
  if (inX && inY) {
    vec3 upper = mix(texelFetch(light, ivec2(c0, r0), 0).rgb, texelFetch(light, ivec2(c1, r0), 0).rgb, wx);
    vec3 lower = mix(texelFetch(light, ivec2(c0, r1), 0).rgb, texelFetch(light, ivec2(c1, r1), 0).rgb, wx);
    shade = mix(upper, lower, wy);
  }
  float place = (floor(at.y) + 0.5 - picture.y) * rowsPerPixel;
  float f = place - floor(place);
  shade *= 1.0 - depth / 2.0 - depth / 2.0 * blurring * cos(6.283185307 * (f - 0.75));
  if (bloomAmount > 0.0) shade += bloomAmount * texture(bloom, at / (bloomCell * bloomSize)).rgb;
  return shade;
}

float hashed(uint seed, uint a, uint b) {
  uint h = seed * 0x9E3779B1u ^ a * 0x85EBCA77u ^ b * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return float(h >> 8) / 16777216.0;
}

void main() {
  vec2 at = vec2(gl_FragCoord.x, outputSize.y - gl_FragCoord.y);
  ivec2 pixel = ivec2(floor(at));
  vec2 n = at * 2.0 / outputSize - 1.0;
  vec3 shade = vec3(0.0);
  if (bend > 0.0) {
    vec2 t = vec2(n.x * (1.0 + bend * n.y * n.y), n.y * (1.0 + bend * n.x * n.x));
    if (abs(t.x) <= 1.0 && abs(t.y) <= 1.0) {
      // Mixed from the four flat pixels around, as the processor mixes its flat picture.
      vec2 u = clamp((t + 1.0) / 2.0 * outputSize - 0.5, vec2(0.0), outputSize - 1.0);
      vec2 base = min(floor(u), max(outputSize - 2.0, vec2(0.0)));
      vec2 w = clamp(u - base, 0.0, 1.0);
      vec3 upper = mix(flatLight(base + vec2(0.5, 0.5)), flatLight(base + vec2(1.5, 0.5)), w.x);
      vec3 lower = mix(flatLight(base + vec2(0.5, 1.5)), flatLight(base + vec2(1.5, 1.5)), w.x);
      shade = mix(upper, lower, w.y);
    }
  } else {
    shade = flatLight(at);
  }
  int mx = pixel.x % 6;
  int my = pixel.y % 4;
  int lit = -1;
  bool dark = false;
  if (mask == 1) lit = mx % 3;
  if (mask == 2) {
    lit = mx % 3;
    dark = (my + (mx / 3) * 2) % 4 == 3;
  }
  if (mask == 3) lit = (mx + (my % 2) * 2) % 3;
  vec3 grille = vec3(1.0);
  if (lit >= 0) {
    grille = vec3(1.0 - maskDim);
    if (!dark) grille[lit] = 1.0;
  }
  vec2 n4 = n * n * n * n;
  float gain = (1.0 - vignette * n4.x) * (1.0 - vignette * n4.y) * flicker;
  shade = shade * grille * gain;
  if (noise > 0.0) shade += noise * (hashed(noiseSeed, uint(pixel.x), uint(pixel.y)) - 0.5);
  shade = clamp(shade * scale + offset, 0.0, 1.0);
  if (monochrome) shade = (shade.r + shade.g + shade.b) * phosphor / (3.0 * 255.0);
  gl_FragColor = vec4(shade, 1.0);
}
)";

}  // namespace

// The GL functions beyond 1.1, as the context gives them.
struct GlLook::Functions {
  PFNGLCREATESHADERPROC createShader = nullptr;
  PFNGLSHADERSOURCEPROC shaderSource = nullptr;
  PFNGLCOMPILESHADERPROC compileShader = nullptr;
  PFNGLGETSHADERIVPROC getShaderiv = nullptr;
  PFNGLGETSHADERINFOLOGPROC getShaderInfoLog = nullptr;
  PFNGLDELETESHADERPROC deleteShader = nullptr;
  PFNGLCREATEPROGRAMPROC createProgram = nullptr;
  PFNGLATTACHSHADERPROC attachShader = nullptr;
  PFNGLLINKPROGRAMPROC linkProgram = nullptr;
  PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
  PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog = nullptr;
  PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
  PFNGLUSEPROGRAMPROC useProgram = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
  PFNGLUNIFORM1FPROC uniform1f = nullptr;
  PFNGLUNIFORM2FPROC uniform2f = nullptr;
  PFNGLUNIFORM3FPROC uniform3f = nullptr;
  PFNGLUNIFORM4FPROC uniform4f = nullptr;
  PFNGLUNIFORM1IPROC uniform1i = nullptr;
  PFNGLUNIFORM1UIPROC uniform1ui = nullptr;
  PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
  // From here on the functions belong to GL 1.1 itself. They are looked up the same way, so that
  // the code here calls GL through this table alone.
  void(APIENTRY* genTextures)(GLsizei, GLuint*) = nullptr;
  void(APIENTRY* deleteTextures)(GLsizei, const GLuint*) = nullptr;
  void(APIENTRY* bindTexture)(GLenum, GLuint) = nullptr;
  void(APIENTRY* texParameteri)(GLenum, GLenum, GLint) = nullptr;
  void(APIENTRY* texImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;
  void(APIENTRY* texSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) = nullptr;
  void(APIENTRY* pixelStorei)(GLenum, GLint) = nullptr;
  void(APIENTRY* viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
  void(APIENTRY* begin)(GLenum) = nullptr;
  void(APIENTRY* end)() = nullptr;
  void(APIENTRY* vertex2f)(GLfloat, GLfloat) = nullptr;
  void(APIENTRY* readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
  void(APIENTRY* readBuffer)(GLenum) = nullptr;

  // Takes the pointer's type from the member it fills. The name is not checked against that type,
  // so the two must be kept matching by hand.
  template <typename Function>
  static void load(Function& function, const char* name) {
    function = reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
    if (function == nullptr) throw WindowError(std::string("no OpenGL function ") + name);
  }

  // Needs a current context, which SDL asks the addresses of. One missing function throws, before
  // GlLook has made any GL object.
  Functions() {
    load(createShader, "glCreateShader");
    load(shaderSource, "glShaderSource");
    load(compileShader, "glCompileShader");
    load(getShaderiv, "glGetShaderiv");
    load(getShaderInfoLog, "glGetShaderInfoLog");
    load(deleteShader, "glDeleteShader");
    load(createProgram, "glCreateProgram");
    load(attachShader, "glAttachShader");
    load(linkProgram, "glLinkProgram");
    load(getProgramiv, "glGetProgramiv");
    load(getProgramInfoLog, "glGetProgramInfoLog");
    load(deleteProgram, "glDeleteProgram");
    load(useProgram, "glUseProgram");
    load(getUniformLocation, "glGetUniformLocation");
    load(uniform1f, "glUniform1f");
    load(uniform2f, "glUniform2f");
    load(uniform3f, "glUniform3f");
    load(uniform4f, "glUniform4f");
    load(uniform1i, "glUniform1i");
    load(uniform1ui, "glUniform1ui");
    load(activeTexture, "glActiveTexture");
    load(genTextures, "glGenTextures");
    load(deleteTextures, "glDeleteTextures");
    load(bindTexture, "glBindTexture");
    load(texParameteri, "glTexParameteri");
    load(texImage2D, "glTexImage2D");
    load(texSubImage2D, "glTexSubImage2D");
    load(pixelStorei, "glPixelStorei");
    load(viewport, "glViewport");
    load(begin, "glBegin");
    load(end, "glEnd");
    load(vertex2f, "glVertex2f");
    load(readPixels, "glReadPixels");
    load(readBuffer, "glReadBuffer");
  }

  // Gives a shader that the caller has to delete. On failure the log is read before the shader is
  // deleted, since it goes with it; a log longer than the buffer is cut.
  unsigned compiled(GLenum kind, const char* source) const {
    const unsigned shader = createShader(kind);
    shaderSource(shader, 1, &source, nullptr);
    compileShader(shader);
    GLint done = 0;
    getShaderiv(shader, GL_COMPILE_STATUS, &done);
    if (done == 0) {
      char log[1024] = {};
      getShaderInfoLog(shader, sizeof log, nullptr, log);
      deleteShader(shader);
      throw WindowError(std::string("the look's shader does not compile: ") + log);
    }
    return shader;
  }
};

GlLook::GlLook() : gl_(std::make_unique<Functions>()) {
  const unsigned vertex = gl_->compiled(GL_VERTEX_SHADER, vertexShader);
  const unsigned fragment = gl_->compiled(GL_FRAGMENT_SHADER, fragmentShader);
  program_ = gl_->createProgram();
  gl_->attachShader(program_, vertex);
  gl_->attachShader(program_, fragment);
  gl_->linkProgram(program_);
  // A shader attached to a program is only marked by this and goes when the program is deleted, so
  // the destructor has no shaders to look after.
  gl_->deleteShader(vertex);
  gl_->deleteShader(fragment);
  GLint linked = 0;
  gl_->getProgramiv(program_, GL_LINK_STATUS, &linked);
  if (linked == 0) {
    char log[1024] = {};
    gl_->getProgramInfoLog(program_, sizeof log, nullptr, log);
    // The destructor does not run when the constructor throws, so the program is deleted here,
    // after its log has been read.
    gl_->deleteProgram(program_);
    throw WindowError(std::string("the look's shader does not link: ") + log);
  }
  unsigned textures[2] = {};
  gl_->genTextures(2, textures);
  lightTexture_ = textures[0];
  bloomTexture_ = textures[1];
  for (const unsigned texture : textures) {
    gl_->bindTexture(GL_TEXTURE_2D, texture);
    // GL's default filter for shrinking expects mipmaps; none are uploaded, so without a filter
    // set here the textures would be incomplete. The shader fetches the light by whole texels and
    // mixes them itself, while the bloom's coarse cells rely on the linear filter to blend into
    // each other.
    const GLint filter = texture == lightTexture_ ? GL_NEAREST : GL_LINEAR;
    gl_->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl_->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // With GL's default, repeating, the bloom at one edge of the output would mix in cells from
    // the opposite edge.
    gl_->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
}

GlLook::~GlLook() {
  const unsigned textures[2] = {lightTexture_, bloomTexture_};
  gl_->deleteTextures(2, textures);
  gl_->deleteProgram(program_);
}

// Leaves no program in use, but texture unit 1 active and both textures bound, for whatever draws
// next in this context.
void GlLook::draw(const LookRenderer& state, Nanoseconds time, int width, int height) {
  using namespace lookTuning;
  const Look& look = state.look();
  const PictureLayout& layout = state.layout();
  gl_->pixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl_->activeTexture(GL_TEXTURE0);
  gl_->bindTexture(GL_TEXTURE_2D, lightTexture_);
  // The light as it was but in the rows it changed, which alone go to the card (at rest a blink's).
  if (state.screenWidth() != lightWidth_ || state.screenHeight() != lightHeight_) {
    // A new size needs new storage, so the whole light goes up and the changed rows are not asked
    // for. The first draw comes this way too, as the remembered size starts at 0.
    lightWidth_ = state.screenWidth();
    lightHeight_ = state.screenHeight();
    gl_->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, lightWidth_, lightHeight_, 0, GL_RGBA, GL_FLOAT,
                    state.light().data());
  } else {
    for (const PixelArea& rows : state.lightChanged()) {
      // Whole rows go up, whatever part of them changed. In a light 720 pixels wide, rows from 32
      // on start 32 * 720 = 23040 pixels into the data.
      gl_->texSubImage2D(GL_TEXTURE_2D, 0, 0, rows.top, lightWidth_, rows.height(), GL_RGBA, GL_FLOAT,
                         state.light().data() + static_cast<std::size_t>(rows.top) * static_cast<std::size_t>(lightWidth_));
    }
  }
  gl_->activeTexture(GL_TEXTURE1);
  gl_->bindTexture(GL_TEXTURE_2D, bloomTexture_);
  const bool bloom = look.bloom > 0 && !state.bloom().empty();
  // Without bloom a single black texel is uploaded in its place, so the sampler still has a
  // complete texture and no empty buffer is read.
  const LookRenderer::Lanes none{};
  gl_->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, bloom ? state.bloomWidth() : 1, bloom ? state.bloomHeight() : 1, 0,
                  GL_RGBA, GL_FLOAT, bloom ? state.bloom().data() : &none);

  // The uniform calls below act on the program in use, so this comes before them.
  gl_->useProgram(program_);
  // A name the linked program does not have gives -1, which the uniform calls ignore without an
  // error: a misspelt name here shows only in the picture.
  const auto at = [this](const char* name) { return gl_->getUniformLocation(program_, name); };
  // Samplers take the number of a texture unit, not the texture's own name; 0 and 1 match the
  // units made active above.
  gl_->uniform1i(at("light"), 0);
  gl_->uniform1i(at("bloom"), 1);
  // The shader turns GL's rows, counted from the bottom, into rows from the top with this height:
  // of 1080 rows the lowest, at 0.5, becomes 1079.5. It has to equal the viewport's height below.
  gl_->uniform2f(at("outputSize"), static_cast<float>(width), static_cast<float>(height));
  gl_->uniform4f(at("picture"), static_cast<float>(layout.left), static_cast<float>(layout.top),
                 static_cast<float>(layout.width), static_cast<float>(layout.height));
  gl_->uniform2f(at("screenSize"), static_cast<float>(state.screenWidth()), static_cast<float>(state.screenHeight()));
  // The enlargement keeps pixels sharp inside and smooths only their edges. With 720 pixels, a
  // factor of 2 and 1080 output pixels from 0, the centre 0.5 falls wholly in pixel 0, while the
  // centre 1.5 lands at 1.5 of the enlarged row and mixes pixels 0 and 1 half and half.
  gl_->uniform2f(at("factors"), static_cast<float>(layout.xFactor), static_cast<float>(layout.yFactor));
  const LookRenderer::Lanes border = state.borderLight();
  // The border is not exempt from the scan lines and the bloom: the shader applies both after it
  // has chosen between picture and border.
  gl_->uniform3f(at("borderLight"), border[0], border[1], border[2]);
  gl_->uniform1f(at("depth"), static_cast<float>(look.scanlines));
  // Sets how far the lines stand out, not how much light they cost. At a depth of 0.4 a value of 1
  // swings the gain between 1 and 0.6, and 0 gives an even 0.8.
  gl_->uniform1f(at("blurring"), state.scanLineBlurring());
  // 400 rows over 1200 output pixels give 1/3, so a scan line spans three pixels and the third is
  // the darkest. The lower bound of 1 keeps a layout without height from dividing by zero.
  gl_->uniform1f(at("rowsPerPixel"),
                 static_cast<float>(state.screenHeight()) / static_cast<float>(std::max(1, layout.height)));
  // At 0 the shader skips the bloom lookup, and with it the division by a bloom size that may then
  // be 0.
  gl_->uniform1f(at("bloomAmount"), bloom ? static_cast<float>(look.bloom) * bloomGain : 0.0f);
  // The side of a cell in output pixels: 240 cells of 8 span 1920 pixels, so output position 960
  // reads the texture at 0.5.
  gl_->uniform1f(at("bloomCell"), static_cast<float>(state.bloomCell()));
  gl_->uniform2f(at("bloomSize"), static_cast<float>(state.bloomWidth()), static_cast<float>(state.bloomHeight()));
  // Any bend above 0 costs four flat pixels for each output pixel instead of one. With 0.1 a
  // corner looks up 1.1, beyond the tube, and stays black, while the middle of each side still
  // looks up exactly 1.
  gl_->uniform1f(at("bend"), static_cast<float>(look.curvature) * largestBend);
  // Halved because a corner is dimmed once for each direction: 0.4 before halving gives 0.8 * 0.8
  // = 0.64 there, and 0.8 at the middle of a side.
  gl_->uniform1f(at("vignette"), static_cast<float>(look.vignette) * vignetteAtCorners / 2);
  // The shader compares this with the plain numbers 1, 2 and 3 and draws no grille for others, so
  // the enumeration's values must keep their order.
  gl_->uniform1i(at("mask"), static_cast<int>(look.mask));
  gl_->uniform1f(at("maskDim"), maskDim);
  // Flicker and noise go by the same frame number, taken from LookRenderer so that the card counts
  // time as the processor does.
  const std::int64_t frame = LookRenderer::frameAt(time);
  gl_->uniform1f(at("flicker"), state.flickerGain(frame));
  const float contrast = static_cast<float>(look.contrast);
  const float brightness = static_cast<float>(look.brightness);
  // Contrast turns about the middle grey, then brightness scales the result, folded into one
  // multiplication and one addition. Contrast 1.2 and brightness 0.9 give 1.08 and -0.09, so a
  // light of 0.5 becomes 0.54 - 0.09 = 0.45, which is 0.5 * 0.9.
  gl_->uniform1f(at("scale"), contrast * brightness);
  gl_->uniform1f(at("offset"), (0.5f - 0.5f * contrast) * brightness);
  // The full width of the noise: the shader adds between minus and plus half of it, before
  // contrast and brightness, which therefore scale it too.
  gl_->uniform1f(at("noise"), static_cast<float>(look.noise) * noiseAmplitude);
  // The shader declares the seed unsigned, and GL refuses a signed call for such a uniform.
  gl_->uniform1ui(at("noiseSeed"), state.noiseSeed(frame));
  gl_->uniform1i(at("monochrome"), look.phosphor ? 1 : 0);
  const Rgb phosphor = look.phosphor.value_or(Rgb{});
  // Goes over as 0 to 255; the shader divides by 255, and by 3 for the mean of the channels. Light
  // of 0.2, 0.4 and 0.6 with a green of 255 gives 1.2 * 255 / 765 = 0.4. Without a phosphor the
  // value is not used.
  gl_->uniform3f(at("phosphor"), phosphor.red, phosphor.green, phosphor.blue);

  gl_->viewport(0, 0, width, height);
  // Four corners as a strip make two triangles that cover the viewport, so the fragment shader
  // runs for each output pixel.
  gl_->begin(GL_TRIANGLE_STRIP);
  gl_->vertex2f(-1, -1);
  gl_->vertex2f(1, -1);
  gl_->vertex2f(-1, 1);
  gl_->vertex2f(1, 1);
  gl_->end();
  // Otherwise later drawing in this context that sets no program of its own would run through the
  // look's shader.
  gl_->useProgram(0);
}

Picture GlLook::readBack(int width, int height) const {
  Picture picture{std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)), width,
                  height};
  std::vector<std::uint8_t> rgba(picture.pixels.size() * 4);
  gl_->pixelStorei(GL_PACK_ALIGNMENT, 1);
  // After a swap the back buffer's contents are undefined, so the picture has to be read before
  // it.
  gl_->readBuffer(GL_BACK);
  gl_->readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (int y = 0; y < height; ++y) {
    // GL gives the bottom row first: for a height of 400, row 0 of the picture is row 399 of the
    // data.
    const std::uint8_t* row = &rgba[static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) * 4];
    for (int x = 0; x < width; ++x) {
      // Packs red, green and blue from the high end down and drops alpha: 255, 128, 0 becomes
      // 0xFF8000.
      picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          std::uint32_t{row[x * 4]} << 16 | std::uint32_t{row[x * 4 + 1]} << 8 | row[x * 4 + 2];
    }
  }
  return picture;
}

}  // namespace orx
