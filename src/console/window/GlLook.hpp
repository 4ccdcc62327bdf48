#pragma once

#include <cstdint>
#include <memory>

#include "console/window/LookRenderer.hpp"
#include "console/window/Picture.hpp"

namespace orx {

// The looks drawn by the graphics card: one fragment shader over the whole output, which draws what
// LookRenderer::render() draws on the processor, from the state the processor keeps (the phosphor's
// light with its afterglow, and the bloom's cells). Every call with the window's OpenGL context
// current.
class GlLook {
 public:
  // Throws WindowError when the context has no GLSL 1.30 or the shader cannot be built.
  GlLook();
  ~GlLook();
  GlLook(const GlLook&) = delete;
  GlLook& operator=(const GlLook&) = delete;

  // Draws the output of width x height from `state` (after its advance()) at `time` into the
  // context's back buffer. Between two draws, `state` has had one advance() alone: the light goes
  // to the card only where that call changed it.
  void draw(const LookRenderer& state, Nanoseconds time, int width, int height);
  // The back buffer, row by row from the top.
  Picture readBack(int width, int height) const;

 private:
  struct Functions;
  std::unique_ptr<Functions> gl_;
  unsigned program_ = 0;
  unsigned lightTexture_ = 0;
  int lightWidth_ = 0;  // of the light texture, 0 before its first upload
  int lightHeight_ = 0;
  unsigned bloomTexture_ = 0;
};

}  // namespace orx
