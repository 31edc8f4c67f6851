/*
 * Keeps the mission's text list and its objectives, whose elements are 4-byte indexes into that
 * list rather than texts. LoadObjectives turns each stored objective text back into an index,
 * appending texts the list lacks. SaveObjectives writes both the index array and the texts those
 * indexes name, so a later load can rebuild the indexes from the texts. Raised errors are caught
 * by the exception guard and logged rather than passed to the caller.
 */
#include "editor/doc/missiontexts.h"

#include "editor/doc/namedlist.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "lib/str/lexcmp.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"

namespace {
// Initial capacity and growth step, in entries, of every array made here.
constexpr uint32_t kInitial = 20, kGrowth = 20;
}  // namespace

void CMissionTexts::CreateTextList() {
  // The old list is freed first, so a failed creation leaves no list at all rather than the
  // previous one.
  textList_.reset();
  excGuardWith([&] { textList_.reset(sarrCreate(nullptr, kInitial, kGrowth)); },
               [](int code) { ExcConsume(code, EXC_HERE, "CreateTextList"); });
}

void CMissionTexts::ReplaceTextList(const SArr* list) {
  // The copy is built apart and only then replaces the list, so a raise while appending leaves the
  // current list untouched.
  SArrPtr copy(sarrCreate(nullptr, kInitial, kGrowth));
  for (uint32_t i = 0; list != nullptr && i < list->count; ++i)
    sarrAppend(copy.get(), list->items[i]);
  textList_ = std::move(copy);
}

int CMissionTexts::FindText(const char* text) const {
  const SArr* l = textList_.get();
  // Linear scan in which null entries never match. Example: items {"Goal", null, "goal"} and text
  // "GOAL" give 0, the first match.
  for (uint32_t i = 0; l != nullptr && text != nullptr && i < l->count; ++i)
    if (l->items[i] != nullptr && lexCmpNoCase(l->items[i], text) == 0)
      return static_cast<int>(i);
  return -1;
}

void CMissionTexts::CreateObjectives() {
  // Does nothing when objectives exist, so their entries are kept.
  if (!objectives_) objectives_.reset(darrCreate(nullptr, kInitial, 4, kGrowth));
}

int CMissionTexts::LoadObjectives(cRdb32* source) {
  // The old objectives go first: a missing record leaves none, and a raise leaves only what was
  // rebuilt before it.
  objectives_.reset();
  excGuardWith(
      [&] {
        SArrPtr texts = rdbSArrLoad(source, OBJECTIVES_NAME, 0);
        if (!texts) return;
        objectives_.reset(darrCreate(nullptr, kInitial, 4, kGrowth));
        for (uint32_t i = 0; i < texts->count; ++i) {
          const char* text = texts->items[i];
          if (text == nullptr) {
            ExcReport(EXC_HERE, 0, 0, "LoadObjectives: entry %u of %s has no text; it is left",
                      i, OBJECTIVES_NAME);
            continue;
          }
          // Equal texts share one index: two objectives with the same text both point at its first
          // line.
          int32_t index = FindText(text);
          if (index < 0) {
            if (!textList_) textList_.reset(sarrCreate(nullptr, kInitial, kGrowth));
            index = sarrAppend(textList_.get(), text);
          }
          // The 4 bytes written here match the element size the objectives array was created with.
          uint8_t element[4];
          kv::putI32(element, index);
          darrAppend(objectives_.get(), element);
        }
      },
      [](int code) { ExcConsume(code, EXC_HERE, "LoadObjectives"); });
  // Returns 1 even when a raise was caught and logged.
  return 1;
}

int CMissionTexts::SaveObjectives(cRdb32* db) {
  if (!objectives_) return 1;
  return excGuardWith(
      [&] {
        // The numbers are written first; a raise here writes no texts record.
        rdbDArrSave(objectives_.get(), db, OBJECTIVES_INDEX_NAME, 1);
        SArrPtr texts(sarrCreate(nullptr, kInitial, kGrowth));
        const SArr* l = textList_.get();
        for (uint32_t i = 0; i < objectives_->count; ++i) {
          const int32_t index = kv::getI32(static_cast<const uint8_t*>(darrAt(objectives_.get(), i)));
          // An index outside the list, such as 7 in a 5-entry list or a negative one, stores an
          // absent entry, so the texts array keeps exactly one entry per objective.
          const bool inside = l != nullptr && index >= 0 && static_cast<uint32_t>(index) < l->count;
          sarrAppend(texts.get(), inside ? l->items[index] : nullptr);
        }
        rdbSArrSave(texts.get(), db, OBJECTIVES_NAME, 1);
        return 1;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "SaveObjectives");
        return 0;
      });
}
