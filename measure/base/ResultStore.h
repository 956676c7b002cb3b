// The measured spectra of a scan: one record per line and patch, in the
// order each was first measured. Measuring a patch again replaces its record
// in place; finding it does not depend on the size of the store.
#pragma once

#include "base/MeasureRecord.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class ResultStore {
public:
    void Store(const MeasureRecord& record);
    void Clear();
    // Room for that many records without growing.
    void Reserve(std::size_t records);

    const std::vector<MeasureRecord>& Records() const { return records_; }
    std::size_t Size() const { return records_.size(); }

private:
    static std::uint64_t KeyOf(int line, int patch);

    std::vector<MeasureRecord> records_;
    std::unordered_map<std::uint64_t, std::size_t> indexByKey_;
};
