/*
 * Keeps a table of OpenGL function pointers whose members are generated from macro lists, so that
 * a function's return type, name and parameters are written down once. Each list takes a macro F
 * and applies it to its entries; here F declares a null pointer per entry, and the same list can
 * be expanded again with another F, for example to look up each name, without the two getting out
 * of step. The results are shared through the single object gl, and calls read as
 * gl.Enable(GL_FOG). Nothing in the header fills the pointers, and calling through a null one is
 * undefined behaviour, so the lookup has to come before the first call.
 */
#pragma once

// The OpenGL entry points the renderer calls, resolved by name when a driver
// loads. They live as members of one struct, never as free symbols named
// like glBegin, which would interpose over the driver's own exports.
//
// Private to the engine library: only the renderer's sources include it.

#include <GL/gl.h>

#ifndef GL_TEXTURE0_ARB
// The guard keeps the system header's own value where it has one and avoids a redefinition.
// Texture units are numbered upwards from this value without gaps, so unit i is named
// GL_TEXTURE0_ARB + i: unit 1 is 0x84C0 + 1 = 0x84C1. ActiveTextureARB, ClientActiveTextureARB and
// the MultiTexCoord functions expect such a value, not the bare index i.
#define GL_TEXTURE0_ARB 0x84C0
#endif
#ifndef GL_MAX_TEXTURE_UNITS_ARB
// Asked through GetIntegerv, this gives the number of units, not the highest index: an answer of 4
// allows i from 0 to 3, so the last name is 0x84C0 + 3 = 0x84C3. A driver without the multitexture
// extension treats the query as an invalid enum and leaves the integer unwritten, so that integer
// needs a sensible value beforehand.
#define GL_MAX_TEXTURE_UNITS_ARB 0x84E2
#endif

// Core OpenGL 1.1 functions: return type, name without "gl", parameters.
#define ZENDRAK_GL_CORE(F)                                                                                   \
    F(void, Enable, (GLenum))                                                                                \
    F(void, Disable, (GLenum))                                                                               \
    F(GLboolean, IsEnabled, (GLenum))                                                                        \
    F(void, DepthMask, (GLboolean))                                                                          \
    F(void, FrontFace, (GLenum))                                                                             \
    F(void, CullFace, (GLenum))                                                                              \
    F(void, BlendFunc, (GLenum, GLenum))                                                                     \
    F(void, PolygonMode, (GLenum, GLenum))                                                                   \
    F(void, ShadeModel, (GLenum))                                                                            \
    F(void, Fogi, (GLenum, GLint))                                                                           \
    F(void, Fogf, (GLenum, GLfloat))                                                                         \
    F(void, Fogfv, (GLenum, const GLfloat*))                                                                 \
    F(void, ClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                                            \
    F(void, LightModelfv, (GLenum, const GLfloat*))                                                          \
    F(void, MatrixMode, (GLenum))                                                                            \
    F(void, ColorMaterial, (GLenum, GLenum))                                                                 \
    F(void, PointSize, (GLfloat))                                                                            \
    F(void, Hint, (GLenum, GLenum))                                                                          \
    F(const GLubyte*, GetString, (GLenum))                                                                   \
    F(void, GetIntegerv, (GLenum, GLint*))                                                                   \
    F(void, GetFloatv, (GLenum, GLfloat*))                                                                   \
    F(void, GetBooleanv, (GLenum, GLboolean*))                                                               \
    F(GLenum, GetError, (void))                                                                              \
    F(void, PixelStorei, (GLenum, GLint))                                                                    \
    F(void, GenTextures, (GLsizei, GLuint*))                                                                 \
    F(void, BindTexture, (GLenum, GLuint))                                                                   \
    F(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))        \
    F(void, DeleteTextures, (GLsizei, const GLuint*))                                                        \
    F(void, TexParameteri, (GLenum, GLenum, GLint))                                                          \
    F(void, GetTexParameteriv, (GLenum, GLenum, GLint*))                                                     \
    F(void, LoadMatrixf, (const GLfloat*))                                                                   \
    F(void, LoadIdentity, (void))                                                                            \
    F(void, MultMatrixf, (const GLfloat*))                                                                   \
    F(void, PushMatrix, (void))                                                                              \
    F(void, PopMatrix, (void))                                                                               \
    F(void, Translatef, (GLfloat, GLfloat, GLfloat))                                                         \
    F(void, Scalef, (GLfloat, GLfloat, GLfloat))                                                             \
    F(void, Rotatef, (GLfloat, GLfloat, GLfloat, GLfloat))                                                   \
    F(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                                      \
    F(void, Ortho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                             \
    F(void, Frustum, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                           \
    F(void, Clear, (GLbitfield))                                                                             \
    F(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                             \
    F(void, ReadBuffer, (GLenum))                                                                            \
    F(void, Finish, (void))                                                                                  \
    F(void, VertexPointer, (GLint, GLenum, GLsizei, const void*))                                            \
    F(void, NormalPointer, (GLenum, GLsizei, const void*))                                                   \
    F(void, ColorPointer, (GLint, GLenum, GLsizei, const void*))                                             \
    F(void, TexCoordPointer, (GLint, GLenum, GLsizei, const void*))                                          \
    F(void, EnableClientState, (GLenum))                                                                     \
    F(void, DisableClientState, (GLenum))                                                                    \
    F(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))                                            \
    F(void, DrawArrays, (GLenum, GLint, GLsizei))                                                            \
    F(void, Begin, (GLenum))                                                                                 \
    F(void, End, (void))                                                                                     \
    F(void, Vertex2fv, (const GLfloat*))                                                                     \
    F(void, Vertex3fv, (const GLfloat*))                                                                     \
    F(void, Vertex4fv, (const GLfloat*))                                                                     \
    F(void, Normal3fv, (const GLfloat*))                                                                     \
    F(void, Color4fv, (const GLfloat*))                                                                      \
    F(void, TexCoord2fv, (const GLfloat*))                                                                   \
    F(GLuint, GenLists, (GLsizei))                                                                           \
    F(void, DeleteLists, (GLuint, GLsizei))                                                                  \
    F(void, NewList, (GLuint, GLenum))                                                                       \
    F(void, EndList, (void))                                                                                 \
    F(void, CallList, (GLuint))                                                                              \
    F(void, Materialfv, (GLenum, GLenum, const GLfloat*))                                                    \
    F(void, Materialf, (GLenum, GLenum, GLfloat))                                                            \
    F(void, Lightfv, (GLenum, GLenum, const GLfloat*))                                                       \
    F(void, Lightf, (GLenum, GLenum, GLfloat))

// Functions of the extensions the renderer uses, per extension in the order
// they are resolved.
#define ZENDRAK_GL_CVA(F)                                                                                    \
    F(void, LockArraysEXT, (GLint, GLsizei))                                                                 \
    F(void, UnlockArraysEXT, (void))

// The two selectors at the end of this list are independent. ActiveTextureARB picks the unit that
// BindTexture, TexParameteri, Enable(GL_TEXTURE_2D) and the texture matrix act on, while
// ClientActiveTextureARB picks the one for TexCoordPointer and for
// EnableClientState(GL_TEXTURE_COORD_ARRAY). Moving one does not move the other, and a selection
// stays in force until it is changed, so code that switches units normally goes back to unit 0 for
// callers that assume it. The MultiTexCoord functions name their unit in the first argument and
// ignore both selectors. The ARB suffix is part of the exported name and must stay for a lookup by
// name to match.
#define ZENDRAK_GL_MULTITEX(F)                                                                               \
    F(void, MultiTexCoord1fARB, (GLenum, GLfloat))                                                           \
    F(void, MultiTexCoord2fARB, (GLenum, GLfloat, GLfloat))                                                  \
    F(void, MultiTexCoord3fARB, (GLenum, GLfloat, GLfloat, GLfloat))                                         \
    F(void, MultiTexCoord4fARB, (GLenum, GLfloat, GLfloat, GLfloat, GLfloat))                                \
    F(void, MultiTexCoord1fvARB, (GLenum, const GLfloat*))                                                   \
    F(void, MultiTexCoord2fvARB, (GLenum, const GLfloat*))                                                   \
    F(void, MultiTexCoord3fvARB, (GLenum, const GLfloat*))                                                   \
    F(void, MultiTexCoord4fvARB, (GLenum, const GLfloat*))                                                   \
    F(void, ActiveTextureARB, (GLenum))                                                                      \
    F(void, ClientActiveTextureARB, (GLenum))

namespace vexogl {

// F(void, Enable, (GLenum)) becomes void(*Enable) (GLenum) = nullptr; in the struct. The parameter
// list carries its own parentheses so that its commas do not split it into further macro
// arguments; without them F(void, BlendFunc, GLenum, GLenum) would pass four arguments and fail to
// compile. A function without parameters is therefore written (void), not left empty. The
// semicolon belongs to this macro, which is why the entries in the lists have no separator between
// them.
#define ZENDRAK_GL_MEMBER(ret, name, params) ret(*name) params = nullptr;

// The null initialisers make a fresh Api the "nothing loaded" state, so assigning Api{} to an
// existing object clears every pointer at once, including those of entries added to the lists
// later. The struct owns nothing: a copy duplicates addresses only, and an address is valid no
// longer than the library that supplied it stays loaded. Unloading that library therefore has to
// go together with clearing the table, or later null checks would pass on dangling pointers.
struct Api {
    // The three lists expand into one scope, so a name may stand in only one of them; a second
    // entry with the same name is a duplicate member and does not compile. The order of the
    // entries is also the order of the members in memory, so after adding, removing or moving one,
    // each source that includes this header must be rebuilt, or it would call through the wrong
    // slot.
    ZENDRAK_GL_CORE(ZENDRAK_GL_MEMBER)
    ZENDRAK_GL_CVA(ZENDRAK_GL_MEMBER)
    ZENDRAK_GL_MULTITEX(ZENDRAK_GL_MEMBER)
    // From GLU, when its library loads.
    const GLubyte* (*ErrorString)(GLenum) = nullptr;
};

#undef ZENDRAK_GL_MEMBER

// The entry points of the loaded driver (all null while none is loaded).
extern Api gl;

} // namespace vexogl
