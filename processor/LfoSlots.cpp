/*
 * Keeps the three LFO links in an immutable table that store replaces as a whole through an atomic
 * pointer.
 */
#include "processor/LfoSlots.h"

#include <atomic>

LfoSlotTable::LfoSlotTable() : current (std::make_shared<const Slots>()) {}

std::shared_ptr<const LfoSlotTable::Slots> LfoSlotTable::load() const
{
    return std::atomic_load (&current);
}

const LfoSlot LfoSlotTable::operator[] (size_t lfo) const
{
    return lfo < 3 ? (*load())[lfo] : LfoSlot {};
}

void LfoSlotTable::store (size_t lfo, const LfoSlot& slot)
{
    if (lfo >= 3)
        return;
    // Two unserialised writers could start from the same copy, and one change would be lost.
    auto next = std::make_shared<Slots> (*load());
    (*next)[lfo] = slot;
    std::atomic_store (&current, std::shared_ptr<const Slots> (std::move (next)));
}
