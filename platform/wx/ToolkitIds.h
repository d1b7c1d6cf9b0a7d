#pragma once
// Command and window IDs are the design's 16-bit numbers, most of them at
// 0x8000 and above, but the toolkit takes only 0 to 0x7FFE for menu items and
// windows. At the toolkit boundary every such ID moves down by 0x8000 and
// comes back up by the same amount, so both sides stay one-to-one and the
// toolkit's stock IDs (5000 to 5999) are never produced.

constexpr int kToolkitIdShift = 0x8000;

// The toolkit's ID for one of the design's IDs (0x8000 to 0xFFFE).
constexpr int ToToolkitId(int id)
{
    return id - kToolkitIdShift;
}

// The design's ID for a toolkit ID, or -1 when the toolkit ID is none of
// ours (the toolkit's own negative IDs).
constexpr int FromToolkitId(int toolkitId)
{
    return toolkitId >= 0 && toolkitId < 0x7FFF ? toolkitId + kToolkitIdShift : -1;
}
