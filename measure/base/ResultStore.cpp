/*
 * Keeps records in a vector and their indices in a hash map, so the two must change together.
 */
#include "base/ResultStore.h"

std::uint64_t ResultStore::KeyOf(int line, int patch)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(line)) << 32) |
           static_cast<std::uint32_t>(patch);
}

void ResultStore::Store(const MeasureRecord& record)
{
    const auto [it, inserted] =
        indexByKey_.try_emplace(KeyOf(record.line, record.patch), records_.size());
    if (inserted)
        records_.push_back(record);
    else
        records_[it->second] = record;
}

void ResultStore::Clear()
{
    records_.clear();
    indexByKey_.clear();
}

void ResultStore::Reserve(std::size_t records)
{
    records_.reserve(records);
    indexByKey_.reserve(records);
}
