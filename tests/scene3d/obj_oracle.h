// Random operation sequences on a renderer's objects, driven by a byte stream (the test feeds
// seeded random bytes, the fuzz target its input): after each update the work surface and the
// screen must equal an Invalidate + Update of the same state, from the next update after a
// fault (busy or lost surface, suspension) on. Noise channels are left out.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/dddisplay.h"
#include "tests/scene3d/obj_fixture.h"

namespace objtest {

// Reads the stream front to back; once it runs out, next returns 0, so every later range call
// returns lo. Each range call takes two bytes as a 16-bit value and reduces it modulo the span.
// For example, v = 261 gives range(0, 24) = 261 % 25 = 11.
struct Bytes {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool more() const { return at < n; }
  uint32_t next() { return at < n ? p[at++] : 0; }
  // Both ends are included: range(1, 3) returns 1, 2 or 3.
  int32_t range(int32_t lo, int32_t hi) {  // [lo, hi]
    const uint32_t v = next() | (next() << 8);
    return lo + static_cast<int32_t>(v % static_cast<uint32_t>(hi - lo + 1));
  }
};

struct OracleRun {
  ObjStage& t;
  std::vector<int32_t> objs;  // every object made (some deleted)
  // The two table pointers handed to every line by addLine. They are set once, from the stage's
  // shade row and xlat table.
  std::vector<const uint8_t*> outlines;
  // Track the state op last put the view and the display in. op refuses most operations while
  // tinted, and run checks nothing while suspended.
  bool tinted = false, suspended = false;
  // opsThisStep is run's loop counter, read by op so that a tint is only switched on as the first
  // operation of a step.
  int steps = 0, checks = 0, opsThisStep = 0;

  explicit OracleRun(ObjStage& stage) : t(stage) {
    outlines = {t.shadeRow.data(), t.xlat.data()};
  }

  // Chooses from every index ever made, deleted ones included, so operations also reach indices
  // that are no longer objects. It returns -1, without reading bytes, while nothing has been made.
  int32_t pick(Bytes& b) {
    if (objs.empty()) return -1;
    return objs[static_cast<size_t>(b.range(0, static_cast<int32_t>(objs.size()) - 1))];
  }

  // Each of 1 to 3 channels gets 1 to 3 frames, and the last ChanSet argument is nonzero three
  // times in four. If ObjAdd fails, nothing is recorded.
  void addSprite(Bytes& b) {
    const int32_t chans = b.range(1, 3);
    int32_t i = -1;
    if (t.s.ObjAdd(&i, chans, nullptr, 0, 0, b.range(0, 12), b.range(0, 12),
                   reinterpret_cast<void*>(1)) != 0)
      return;
    for (int32_t c = 0; c < chans; ++c) {
      const int n = b.range(1, 3);
      t.s.ChanSet(i, c, n, t.frames(n), b.range(0, 3) != 0);
    }
    t.s.ObjSetPos(i, static_cast<float>(b.range(-70, 70)), static_cast<float>(b.range(-60, 60)),
                  static_cast<float>(b.range(-40, 40)));
    t.s.ObjShow(i, 0);
    objs.push_back(i);
  }

  // The last argument is one of the four patterns, chosen by range(0, 3).
  void addLine(Bytes& b) {
    int32_t i = -1;
    auto f = [&](int lo, int hi) { return static_cast<float>(b.range(lo, hi)); };
    const uint32_t patterns[] = {0xFFFFFFFFu, 0x88888888u, 0xF0F0F0F0u, 0xFFFF0000u};
    if (t.s.ObjAddLine(&i, f(-70, 70), f(-60, 60), f(-30, 30), f(-70, 70), f(-60, 60),
                       f(-30, 30), b.range(1, 3), static_cast<uint8_t>(b.range(1, 255)),
                       b.range(0, 1), outlines.data(), patterns[b.range(0, 3)]) != 0)
      return;
    t.s.ObjShow(i, 0);
    objs.push_back(i);
  }

  // The frame table is kept in t.art, so it outlives the object. noiseRadius is either 0 or one
  // byte repeated into all four bytes, chosen by the low bit of another byte: 0x12 gives
  // 0x12121212.
  void addLabel(Bytes& b) {
    int32_t i = -1;
    if (t.s.ObjAdd(&i, 1, nullptr, 0, 0, 0, 0, reinterpret_cast<void*>(2)) != 0) return;
    auto& table = t.art.frameTables.emplace_back(
        std::make_unique<std::vector<const RleSprite*>>(1, t.sprite(60, 7)));
    t.s.ChanSet(i, 0, 1, table->data(), 0);
    SceneObj* o = t.s.Obj(i);
    o->flags2 |= S3D_OF2_LABEL;
    o->noiseRadius = static_cast<int32_t>(b.next() * 0x01010101u * (b.next() & 1));
    t.s.ObjSetPos(i, static_cast<float>(b.range(-70, 70)), static_cast<float>(b.range(-60, 60)),
                  static_cast<float>(b.range(-30, 30)));
    t.s.ObjShow(i, 0);
    objs.push_back(i);
  }

  // One operation on the objects or the view.
  void op(Bytes& b, bool* fault) {
    cScene3D& s = t.s;
    // Kind 24 falls to default and does nothing. Cases 0/20, 2/21 and 6/22 share code, so adding,
    // nudging and frame reset come up twice as often as the rest.
    const int32_t kind = b.range(0, 24);
    // Returns before pick, so a refused operation reads only its two kind bytes.
    if (tinted && kind != 18 && kind != 19) return;  // a tinted view stands still
    const int32_t i = pick(b);
    const SceneObj* o = s.Obj(i);
    if (std::getenv("OBJ_TRACE")) std::fprintf(stderr, "op %d obj %d\n", kind, i);
    const int32_t chans = o ? o->chanCount : 0;
    // A channel is drawn only for an existing object with channels; otherwise c is 0 and no bytes
    // are read.
    const int32_t c = chans > 0 ? b.range(0, chans - 1) : 0;
    switch (kind) {
      case 0: case 20: addSprite(b); break;
      case 1: s.ObjDel(i); break;
      case 2: case 21:
        if (o) s.ObjSetPos(i, o->x + b.range(-9, 9), o->y + b.range(-9, 9), o->z);
        break;
      case 3: if (o) s.ObjSetPos(i, o->x, o->y, static_cast<float>(b.range(-40, 40))); break;
      case 4: s.ObjHide(i); break;
      case 5: s.ObjShow(i, b.range(0, 1)); break;
      case 6: case 22: s.ChanSetFrame(i, c, -1); break;
      case 7: s.ChanSetFrame(i, c, b.range(-3, 9)); break;
      case 8: if (b.range(0, 1)) s.ChanShow(i, c); else s.ChanHide(i, c); break;
      case 9: s.ChanSetMark(i, c, b.range(0, 1)); break;
      // One time in three the object is detached; otherwise the parent is any recorded index,
      // deleted ones or the object itself included.
      case 10: s.ObjSetParent(i, b.range(0, 2) == 0 ? -1 : pick(b)); break;
      case 11:
        if (b.range(0, 1))
          s.ObjSetDepthSpan(i, static_cast<float>(b.range(-8, 8)), static_cast<float>(b.range(-8, 8)),
                            static_cast<float>(b.range(-8, 8)), static_cast<float>(b.range(-8, 8)));
        else
          s.ObjSetDepthBias(i, static_cast<float>(b.range(-60, 20)));
        break;
      case 12: s.ObjSetColorTable(i, b.range(0, 1) ? t.xlat.data() : nullptr); break;
      case 13: s.ObjSetAnchor(i, b.range(-4, 16), b.range(-4, 16)); break;
      case 14: addLine(b); break;
      case 15: addLabel(b); break;
      case 16:
        s.SetView(0, b.range(-20, 20), b.range(-20, 20));
        ++t.terrainSeed;
        t.terrain();
        break;
      case 17: {
        static const double scale[] = {1.0, 1.45, 2.2};
        const double k = scale[b.range(0, 2)];
        s.SetWorldRect(-t.cfg.w / 2.0 * k, t.cfg.w / 2.0 * k, -t.cfg.h / 2.0 * k,
                       t.cfg.h / 2.0 * k);
        ++t.terrainSeed;
        t.terrain();
        break;
      }
      case 18:
        // Switched on only as the first operation of a step while the display runs. A later 18
        // while tinted switches it off.
        if (!tinted && !suspended && opsThisStep == 0) {  // a tint freezes what is shown
          excRun([&] { s.SetTint(1, t.tintTable.data()); });
          tinted = true;
        } else if (tinted) {
          s.SetTint(0, nullptr);
          tinted = false;
        }
        break;
      case 19:
        // Every toggle counts as a fault, so the step that resumes is not checked either.
        if (suspended)
          ddResume(t.stage->d());
        else
          ddSuspend(t.stage->d());
        suspended = !suspended;
        *fault = true;
        break;
      case 23: {
        // Scripts the Lock of the work surface to fail, with one lost answer or two busy ones. run
        // clears the plan after the step's update, so the script covers only that update.
        const kv::HResult busy[] = {kv::DDERR_SURFACEBUSY, kv::DDERR_SURFACEBUSY};
        const bool lost = b.range(0, 1) != 0;
        t.stage->screen->plan().script(
            kv::DevOp::Lock, kv::DevTarget::surface(t.stage->d()->work->id()),
            lost ? std::vector<kv::HResult>{kv::DDERR_SURFACELOST}
                 : std::vector<kv::HResult>(busy, busy + 2));
        *fault = true;
        break;
      }
      default:
        break;
    }
  }

  // Runs the stream; "" or the first difference.
  std::string run(Bytes& b, int maxSteps) {
    bool fault = false;
    while (b.more() && steps < maxSteps) {
      ++steps;
      const int ops = b.range(1, 4);
      if (std::getenv("OBJ_TRACE")) std::fprintf(stderr, "step %d\n", steps);
      for (opsThisStep = 0; opsThisStep < ops; ++opsThisStep) op(b, &fault);
      // A failing update, or one that restored the surface, is treated like a scripted fault.
      if (t.update() != 0 || t.s.surfaceRestored) fault = true;
      t.stage->screen->plan().clear();
      // Resetting fault here means only the step with the fault goes unchecked; the next step
      // without a fault is compared.
      if (fault || suspended) {
        fault = false;
        continue;
      }
      // checks counts compared steps; the tests require a minimum so that faults cannot skip every
      // comparison.
      std::string e = t.checkRepaint();
      ++checks;
      if (!e.empty()) return "step " + std::to_string(steps) + ": " + e;
    }
    return {};
  }
};

}  // namespace objtest
