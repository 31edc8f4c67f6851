// What the placement tests share: the mission that hears of the players moved on OK, and a frame
// sink that records the tree's player changes.
#pragma once

#include <string>
#include <vector>

#include "editor/seams/frame.h"
#include "editor/shell/placement.h"

namespace kvtest {

struct PlacementExchange : IPlayerExchange {
  std::vector<std::string> calls;
  void ObjectsPassBegin() override { calls.push_back("pass"); }
  void ObjectsPlayerMoved(const ObjPlayerMove& m) override {
    calls.push_back("move " + std::to_string(m.oldSlot) + ">" + std::to_string(m.newSlot) +
                    " side " + std::to_string(m.oldSide) + ">" + std::to_string(m.newSide));
  }
  void AiSwapPlayers(int a, int b) override {
    calls.push_back("ai " + std::to_string(a) + "<>" + std::to_string(b));
  }
  IMission* Mission() override { return nullptr; }
};

// Installed for its life in place of the sink it found.
struct PlayerChangeSink : NullFrameSink {
  std::vector<std::string> sent;
  IFrameSink* old = FrameSinkSet(this);
  ~PlayerChangeSink() override { FrameSinkSet(old); }
  void TreePlayerChanged(IMission*, uint32_t sides, uint32_t slots) override {
    sent.push_back(std::to_string(sides) + " " + std::to_string(slots));
  }
};

}  // namespace kvtest
