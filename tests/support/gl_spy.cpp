/*
 * Records the OpenGL calls made while a GlSpy lives, by putting wrappers in place of glad's
 * function pointers. Each wrapper logs its function's name with one argument and then calls the
 * real function, so rendering goes on as before. The constructor saves and swaps the pointers and
 * the destructor puts them back; count and zeroIdDeletes search the logged text. The pointers must
 * be loaded before a spy is made, and one spy must end before the next begins: a second would save
 * the wrappers as the real functions, and they would call themselves.
 */
#include "support/gl_spy.h"

#include <glad/gl.h>

namespace tarvane {

// The wrappers are plain functions without an object, so they find the log through this pointer.
GlSpy* GlSpy::active = nullptr;

namespace {

// Entries have the form "glBindTexture(7)", which the searches below rely on. Without an active
// spy nothing is logged.
void note(const char* name, uint64_t id) {
  if (GlSpy::active)
    GlSpy::active->calls_.push_back(std::string(name) + "(" + std::to_string(id) + ")");
}

// One saved pointer and one wrapper per spied function.
#define SPY(fn, Pfn, params, first, args) \
  Pfn real_##fn = nullptr;                \
  void GLAD_API_PTR spy_##fn params {     \
    note(#fn, uint64_t(first));           \
    real_##fn args;                       \
  }

// The fourth argument picks the number to log. Deletes log their first id, or 0 for an empty list:
// deleting ids 5 and 6 gives "glDeleteBuffers(5)". The glGen calls log the count, since the ids do
// not exist until the real call has run. Binds log the id and not the target.
SPY(glDeleteBuffers, PFNGLDELETEBUFFERSPROC, (GLsizei n, const GLuint* ids), n > 0 ? ids[0] : 0,
    (n, ids))
SPY(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC, (GLsizei n, const GLuint* ids),
    n > 0 ? ids[0] : 0, (n, ids))
SPY(glDeleteTextures, PFNGLDELETETEXTURESPROC, (GLsizei n, const GLuint* ids), n > 0 ? ids[0] : 0,
    (n, ids))
SPY(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, (GLsizei n, const GLuint* ids),
    n > 0 ? ids[0] : 0, (n, ids))
SPY(glDeleteProgram, PFNGLDELETEPROGRAMPROC, (GLuint id), id, (id))
SPY(glGenBuffers, PFNGLGENBUFFERSPROC, (GLsizei n, GLuint* ids), n, (n, ids))
SPY(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC, (GLsizei n, GLuint* ids), n, (n, ids))
SPY(glGenTextures, PFNGLGENTEXTURESPROC, (GLsizei n, GLuint* ids), n, (n, ids))
SPY(glBindBuffer, PFNGLBINDBUFFERPROC, (GLenum target, GLuint id), id, (target, id))
SPY(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC, (GLuint id), id, (id))
SPY(glBindTexture, PFNGLBINDTEXTUREPROC, (GLenum target, GLuint id), id, (target, id))
SPY(glBufferData, PFNGLBUFFERDATAPROC,
    (GLenum target, GLsizeiptr size, const void* data, GLenum usage), size,
    (target, size, data, usage))
SPY(glTexImage2D, PFNGLTEXIMAGE2DPROC,
    (GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum fm, GLenum ty,
     const void* p),
    w, (t, l, f, w, h, b, fm, ty, p))
SPY(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC,
    (GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p), i, (i, s, t, n, st, p))
SPY(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC, (GLuint i), i, (i))
SPY(glDrawElements, PFNGLDRAWELEMENTSPROC, (GLenum m, GLsizei n, GLenum t, const void* p), n,
    (m, n, t, p))
SPY(glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC,
    (GLenum m, GLsizei n, GLenum t, const void* p, GLsizei k), n, (m, n, t, p, k))
SPY(glDrawArrays, PFNGLDRAWARRAYSPROC, (GLenum m, GLint f, GLsizei n), n, (m, f, n))
SPY(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC,
    (GLenum t, GLsizei s, GLenum f, GLsizei w, GLsizei h), w, (t, s, f, w, h))

GLint GLAD_API_PTR spy_glGetUniformLocation(GLuint program, const GLchar* name);
PFNGLGETUNIFORMLOCATIONPROC real_glGetUniformLocation = nullptr;
// Written by hand because it returns a value and logs a string. It keeps the real_ and spy_ naming
// so that SWAP and RESTORE work on it too.
GLint GLAD_API_PTR spy_glGetUniformLocation(GLuint program, const GLchar* name) {
  if (GlSpy::active)
    GlSpy::active->calls_.push_back("glGetUniformLocation(" + std::string(name) + ")");
  return real_glGetUniformLocation(program, name);
}

// The real pointer is saved before it is overwritten. Pasting with ## also keeps fn from being
// expanded, as glad defines names such as glDrawArrays as macros for glad_glDrawArrays.
#define SWAP(fn)         \
  real_##fn = glad_##fn; \
  glad_##fn = spy_##fn;
#define RESTORE(fn) glad_##fn = real_##fn;
// Shared by the constructor and destructor, so both treat the same functions. A new SPY has no
// effect until it is listed here.
#define ALL(op)                                                                              \
  op(glDeleteBuffers) op(glDeleteVertexArrays) op(glDeleteTextures) op(glDeleteFramebuffers) \
      op(glDeleteProgram) op(glGenBuffers) op(glGenVertexArrays) op(glGenTextures)           \
          op(glBindBuffer) op(glBindVertexArray) op(glBindTexture) op(glBufferData)          \
              op(glTexImage2D) op(glVertexAttribPointer) op(glEnableVertexAttribArray)       \
                  op(glGetUniformLocation) op(glDrawElements) op(glDrawElementsInstanced)    \
                      op(glDrawArrays) op(glRenderbufferStorageMultisample)

}  // namespace

GlSpy::GlSpy() {
  active = this;
  ALL(SWAP)
}

GlSpy::~GlSpy() {
  ALL(RESTORE)
  active = nullptr;
}

// The opening bracket is part of the comparison, so "glDrawElements" does not count
// "glDrawElementsInstanced(36)".
int GlSpy::count(const std::string& name) const {
  int n = 0;
  for (const std::string& c : calls_) n += c.compare(0, name.size() + 1, name + "(") == 0;
  return n;
}

// Matches on the bracket as well as the digit: "glDeleteTextures(0)" is returned,
// "glDeleteTextures(10)" is not.
std::vector<std::string> GlSpy::zeroIdDeletes() const {
  std::vector<std::string> out;
  for (const std::string& c : calls_)
    if (c.rfind("glDelete", 0) == 0 && c.size() > 3 && c.compare(c.size() - 3, 3, "(0)") == 0)
      out.push_back(c);
  return out;
}

}  // namespace tarvane
