// The draw-list passes, sprites into scene buffers, number labels and the view tint.
#include "scene3d/scene3d.h"

const uint8_t S3D_DIGITS[10 * 7 * 6] = {};
void RectBlitZKey(uint8_t*, int32_t, const uint16_t*, int32_t, uint32_t, const uint8_t*, int32_t,
                  uint8_t, int32_t, int32_t) {}
int cScene3D::DrawObjects() { return 0; }
void cScene3D::DrawSpriteToBuffer(uint8_t*, int32_t, const RleSprite*, int32_t, int32_t, int32_t,
                                  int32_t, int) {}
int cScene3D::SetTint(int, const uint8_t*) { return 0; }
