// What the object modules share beyond their public operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>

#include "ai/ai_obj.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

// The event list of an arbiter or a strategy is described by three words at `at`: its offset,
// its length and its reference. Packed, the list comes first in the data.
void aiPutEvents(AiPackedOut& out, size_t at, std::span<const unsigned char> packed, bool present);
std::unique_ptr<EventData> aiGetEvents(const AiPackedIn& in, size_t at);

// A live object from the head of a packed block (see aiLiveHead); its parts are still to be
// rebuilt.
template <class T>
std::unique_ptr<T> aiLiveObject(const AiPackedIn& in,
                                std::initializer_list<std::pair<size_t, size_t>> zero) {
  auto obj = std::make_unique<T>();
  aiLiveHead(obj->head.data(), in.bytes(), T::kHead, T::kTotal, T::kState, zero);
  return obj;
}

// A new live head that starts with a type tag: the tag, the total size, state 2, the 16-bit id
// (a strategy's key) and the name.
inline void aiTaggedHead(unsigned char* head, size_t size, int32_t tag, int32_t id,
                         const char* name) {
  kv::putI32(head, tag);
  kv::putI32(head + AI_TAGGED_TOTAL, static_cast<int32_t>(size));
  head[AI_TAGGED_STATE] = AI_STATE_LIVE;
  kv::putI16(head + AI_TAGGED_ID, static_cast<int16_t>(id));
  aiPutName(head + AI_TAGGED_NAME, AI_NAME_SIZE, name);
}
