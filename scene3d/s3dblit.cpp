// Stubs.
#include "scene3d/s3dblit.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void SceneNoiseSeed(SceneDrawState& st, uint32_t seed) { st.noiseState = seed; }
int32_t SceneNoiseRand(SceneDrawState& st) { st.noiseState = st.noiseState * 1103515245u + 12345u; return static_cast<int32_t>((st.noiseState >> 16) & 0x7FFF); }

void RleBlitZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
              ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t width,
              int32_t rows) {}
void RleBlitZXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t width,
                  int32_t rows, const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray) {}
void RleBlitZXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t width,
                  int32_t rows, const uint8_t* xlat) {}
void RleBlitZXlatXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t width, int32_t rows,
                      const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                      const uint8_t* xray) {}
void RleBlitXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                 const unsigned char* tokens, int32_t width, int32_t rows, const uint8_t* xlat) {}
void RleShadeZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
               ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
               const unsigned char* tokens, int32_t width, int32_t rows, const uint8_t* shade) {}
void RleShade(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
              ptrdiff_t imgPitch, const unsigned char* tokens, int32_t width, int32_t rows,
              const uint8_t* shade) {}
void RleBlitZClip(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                  int32_t boxWidth, int32_t startCol, int32_t width, int32_t rows) {}
void RleBlitZClipXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* img, ptrdiff_t imgPitch,
                      const uint8_t* xray) {}
void RleBlitZClipXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* xlat) {}
void RleBlitZClipXlatXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                          const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                          const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                          int32_t width, int32_t rows, const uint8_t* xlat, const uint8_t* img,
                          ptrdiff_t imgPitch, const uint8_t* xray) {}
void RleBlitZMask(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                  int32_t boxWidth, int32_t startCol, int32_t width, int32_t rows,
                  const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol) {}
void RleBlitZMaskXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* maskRow, ptrdiff_t maskStride,
                      int32_t maskCol, const uint8_t* img, ptrdiff_t imgPitch,
                      const uint8_t* xray) {}
void RleBlitZMaskXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* maskRow, ptrdiff_t maskStride,
                      int32_t maskCol, const uint8_t* xlat) {}
void RleBlitZMaskXlatXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                          const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                          const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                          int32_t width, int32_t rows, const uint8_t* maskRow,
                          ptrdiff_t maskStride, int32_t maskCol, const uint8_t* xlat,
                          const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray) {}
void RleBlitZShape(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                   ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                   int32_t boxWidth, int32_t startCol, int32_t width, int32_t rows,
                   const unsigned char* shapeTokens, int32_t shapeWidth, int32_t shapeStart) {}
void RleBlitZShapeXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                       const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                       const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                       int32_t width, int32_t rows, const unsigned char* shapeTokens,
                       int32_t shapeWidth, int32_t shapeStart, const uint8_t* xlat) {}
void RleShadeZClip(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                   ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                   const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                   int32_t width, int32_t rows, const uint8_t* shade) {}
void RleBlendZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
               ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
               int32_t startCol, int32_t width, int32_t rows, const uint8_t* blend) {}
void RleShadeZMask(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                   ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                   const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                   int32_t width, int32_t rows, const uint8_t* shade, const uint8_t* maskRow,
                   ptrdiff_t maskStride, int32_t maskCol) {}
void RleBlitClipXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                     const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                     int32_t width, int32_t rows, const uint8_t* xlat) {}
void RleShadeClip(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                  ptrdiff_t imgPitch, const unsigned char* tokens, int32_t boxWidth,
                  int32_t startCol, int32_t width, int32_t rows, const uint8_t* shade) {}
void RleNoiseZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
               ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
               int32_t startCol, int32_t radius, const uint8_t* noise, int32_t width,
               int32_t rows) {}
void RleBlitZ67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY) {}
void RleBlitZ40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY) {}
void RleBlitZXray67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray) {}
void RleBlitZXray40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray) {}
void RleBlitZXlat67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* xlat) {}
void RleBlitZXlat40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* xlat) {}
void RleBlitZXlatXray67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                        const uint8_t* xray) {}
void RleBlitZXlatXray40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                        const uint8_t* xray) {}
void RleBlitZMask67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol) {}
void RleBlitZMask40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol) {}
void RleBlitZMaskXray67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                        const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray) {}
void RleBlitZMaskXray40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                        const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray) {}
void RleBlitZMaskXlat67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                        const uint8_t* xlat) {}
void RleBlitZMaskXlat40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                        const uint8_t* xlat) {}
void RleBlitZMaskXlatXray67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                            const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                            const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                            int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                            const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                            const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                            const uint8_t* xray) {}
void RleBlitZMaskXlatXray40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                            const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                            const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                            int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                            const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                            const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                            const uint8_t* xray) {}
void RleBlitZShape67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                     ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                     int32_t boxWidth, int32_t startCol, int32_t cols, int32_t rows,
                     int32_t phaseX, int32_t phaseY, const unsigned char* shapeTokens,
                     int32_t shapeWidth, int32_t shapeStart) {}
void RleBlitZShape40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                     ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                     int32_t boxWidth, int32_t startCol, int32_t cols, int32_t rows,
                     int32_t phaseX, int32_t phaseY, const unsigned char* shapeTokens,
                     int32_t shapeWidth, int32_t shapeStart) {}
void RleBlitZShapeXlat67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                         const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                         const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                         int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                         const unsigned char* shapeTokens, int32_t shapeWidth, int32_t shapeStart,
                         const uint8_t* xlat) {}
void RleBlitZShapeXlat40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                         const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                         const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                         int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                         const unsigned char* shapeTokens, int32_t shapeWidth, int32_t shapeStart,
                         const uint8_t* xlat) {}
void RleShadeZ67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                 ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                 const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                 int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* shade) {}
void RleShadeZ40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                 ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                 const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                 int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* shade) {}
void RleBlendZ67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                 ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                 int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                 const uint8_t* blend) {}
void RleBlendZ40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                 ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                 int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                 const uint8_t* blend) {}
void RleShadeZMask67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                     ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                     const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                     int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* shade,
                     const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol) {}
void RleShadeZMask40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                     ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                     const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                     int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* shade,
                     const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol) {}
void RleBlit67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const unsigned char* tokens,
               int32_t boxWidth, int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX,
               int32_t phaseY) {}
void RleBlit40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const unsigned char* tokens,
               int32_t boxWidth, int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX,
               int32_t phaseY) {}
void RleBlitXlat67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                   const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                   int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* xlat) {}
void RleBlitXlat40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                   const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                   int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* xlat) {}
void RleShade67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                ptrdiff_t imgPitch, const unsigned char* tokens, int32_t boxWidth,
                int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                const uint8_t* shade) {}
void RleShade40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                ptrdiff_t imgPitch, const unsigned char* tokens, int32_t boxWidth,
                int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                const uint8_t* shade) {}
void RleNoiseZ67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                 ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                 int32_t startCol, int32_t radius, const uint8_t* noise, int32_t cols,
                 int32_t rows, int32_t phaseX, int32_t phaseY, int32_t visWidth,
                 int32_t visHeight) {}
void RleNoiseZ40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                 ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                 int32_t startCol, int32_t radius, const uint8_t* noise, int32_t cols,
                 int32_t rows, int32_t phaseX, int32_t phaseY, int32_t visWidth,
                 int32_t visHeight) {}
