// GetFileVersionInfoW gives the resource's VS_VERSIONINFO tree; its nodes are
// walked here with bounds checks: length, value length, type, UTF-16 key,
// value and children, each aligned to four bytes.
#include "tools/fit/version_info.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora_fit {
namespace {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::size_t kNodeHeaderBytes = 6;
constexpr int kMaxDepth = 8;

struct Block {
    const std::vector<std::uint8_t> &bytes;
    std::uint32_t u16(std::size_t at) const {
        return at + 2 <= bytes.size() ? bytes[at] | bytes[at + 1] << 8 : 0;
    }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

std::size_t Align4(std::size_t at) { return (at + 3) & ~static_cast<std::size_t>(3); }

// UTF-16 text from `at`, at most up to `end`; other than ASCII shows as '?'.
std::string Utf16Text(const Block &b, std::size_t at, std::size_t end, std::size_t *after) {
    std::string text;
    for (; at + 2 <= end; at += 2) {
        const std::uint32_t c = b.u16(at);
        if (c == 0) {
            at += 2;
            break;
        }
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    *after = at;
    return text;
}

void ReadFixed(const Block &b, std::size_t at, std::size_t size, VersionInfo *info) {
    if (size < 16 || b.u32(at) != kFixedSignature) return;
    const std::uint32_t ms = b.u32(at + 8);
    const std::uint32_t ls = b.u32(at + 12);
    info->fileVersion[0] = ms >> 16;
    info->fileVersion[1] = ms & 0xFFFF;
    info->fileVersion[2] = ls >> 16;
    info->fileVersion[3] = ls & 0xFFFF;
}

// One node and its children; the strings are the text nodes two levels
// below "StringFileInfo".
void Walk(const Block &b, std::size_t at, std::size_t end, const std::string &grandparent,
          const std::string &parent, int depth, VersionInfo *info) {
    while (depth < kMaxDepth && at + kNodeHeaderBytes <= end) {
        const std::size_t length = b.u16(at);
        const std::size_t valueLength = b.u16(at + 2);
        const bool text = b.u16(at + 4) == 1;
        if (length < kNodeHeaderBytes || at + length > end) return;
        const std::size_t nodeEnd = at + length;
        std::size_t afterKey = 0;
        const std::string key = Utf16Text(b, at + kNodeHeaderBytes, nodeEnd, &afterKey);
        const std::size_t value = Align4(afterKey);
        if (value > nodeEnd) return;
        // Some resource compilers count a text value in bytes, not characters.
        const std::size_t valueBytes = std::min(text ? valueLength * 2 : valueLength, nodeEnd - value);
        if (depth == 0) ReadFixed(b, value, valueBytes, info);
        if (text && grandparent == "StringFileInfo") {
            std::size_t ignored = 0;
            info->strings[key] = Utf16Text(b, value, value + valueBytes, &ignored);
        }
        Walk(b, Align4(value + valueBytes), nodeEnd, parent, key, depth + 1, info);
        at = Align4(nodeEnd);
    }
}

std::wstring Wide(const std::string &text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<std::size_t>(n - 1));
    return wide;
}

}  // namespace

std::string VersionInfo::FileVersionText() const {
    return std::to_string(fileVersion[0]) + "." + std::to_string(fileVersion[1]) + "." +
           std::to_string(fileVersion[2]) + "." + std::to_string(fileVersion[3]);
}

VersionInfo ReadVersionInfo(const std::string &path) {
    VersionInfo info;
    const std::wstring wide = Wide(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    if (size == 0) return info;
    std::vector<std::uint8_t> bytes(size);
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, bytes.data())) return info;
    info.present = true;
    const Block block{bytes};
    Walk(block, 0, bytes.size(), std::string(), std::string(), 0, &info);
    return info;
}

}  // namespace velmora_fit
