#include "display/CharacterDictionary.h"

#include "display/SCharacter.h"

namespace display {

namespace {

void deleteChain(SCharacter* record)
{
    while (record) {
        SCharacter* next = record->next;
        delete record;
        record = next;
    }
}

} // namespace

CharacterDictionary::~CharacterDictionary()
{
    clear();
}

void CharacterDictionary::clear()
{
    for (SCharacter*& head : buckets_) {
        deleteChain(head);
        head = nullptr;
    }
    deleteChain(retired_);
    retired_ = nullptr;
}

SCharacter* CharacterDictionary::findRecord(uint16_t id) const
{
    for (SCharacter* record = buckets_[id & 0x7F]; record; record = record->next) {
        if (record->id == id)
            return record;
    }
    return nullptr;
}

SCharacter* CharacterDictionary::find(uint16_t id) const
{
    SCharacter* record = findRecord(id);
    // An alias chain is bounded by the number of records; a longer one is a cycle.
    for (int hops = 0; record && record->kind == SCharacter::ImportAlias; ++hops) {
        if (hops > 65536)
            return nullptr;
        record = record->aliasTarget;
        // A target freed by its movie is retired and no longer answers to its name.
        if (record && record->id == SCharacter::retiredId)
            return nullptr;
    }
    return record;
}

SCharacter* CharacterDictionary::define(uint16_t id, int32_t kind)
{
    if (findRecord(id))
        return nullptr;
    auto* record = new SCharacter(movie_, id, kind);
    record->next = buckets_[id & 0x7F];
    buckets_[id & 0x7F] = record;
    return record;
}

void CharacterDictionary::free(uint16_t id, bool destroy)
{
    SCharacter** link = &buckets_[id & 0x7F];
    while (*link) {
        SCharacter* record = *link;
        if (record->id != id) {
            link = &record->next;
            continue;
        }
        *link = record->next;
        if (destroy) {
            delete record;
        } else {
            record->id = SCharacter::retiredId;
            record->next = retired_;
            retired_ = record;
        }
    }
}

} // namespace display
