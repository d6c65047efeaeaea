#include "mksetup/lzx_huffman.h"

#include <algorithm>

namespace kw::pack::lzx {

namespace {

// Depths of a Huffman tree over `weights` (all > 0, at least two), built
// with two queues over the weights sorted by (weight, symbol): the same
// input always gives the same tree.
std::vector<int> TreeDepths(const std::vector<uint64_t>& weights) {
  const size_t n = weights.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weights[a] < weights[b]; });

  // Nodes 0..n-1 are leaves, n.. the inner nodes in the order they are made.
  std::vector<uint64_t> weight(2 * n - 1);
  std::vector<size_t> parent(2 * n - 1, 0);
  for (size_t i = 0; i < n; ++i) weight[i] = weights[i];
  size_t leaf = 0, inner = n, made = n;
  auto takeSmallest = [&]() {
    if (leaf < n && (inner >= made || weight[order[leaf]] <= weight[inner])) return order[leaf++];
    return inner++;
  };
  while (made < 2 * n - 1) {
    const size_t a = takeSmallest();
    const size_t b = takeSmallest();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
    ++made;
  }
  std::vector<int> depth(2 * n - 1, 0);
  for (size_t node = 2 * n - 2; node-- > 0;) depth[node] = depth[parent[node]] + 1;
  return std::vector<int>(depth.begin(), depth.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

std::vector<uint8_t> CodeLengths(const std::vector<uint32_t>& freq, int maxLength) {
  std::vector<size_t> used;
  for (size_t i = 0; i < freq.size(); ++i) {
    if (freq[i] != 0) used.push_back(i);
  }
  for (size_t i = 0; used.size() < 2 && i < freq.size(); ++i) {
    if (freq[i] == 0) used.push_back(i);
  }
  std::sort(used.begin(), used.end());

  std::vector<uint64_t> weights(used.size());
  for (size_t i = 0; i < used.size(); ++i) weights[i] = std::max<uint64_t>(freq[used[i]], 1);
  std::vector<int> depths = TreeDepths(weights);
  // Too deep: flatten the weights until the tree fits. Halving keeps the
  // order of the weights and ends with all of them equal, a balanced tree.
  while (*std::max_element(depths.begin(), depths.end()) > maxLength) {
    for (uint64_t& w : weights) w = (w + 1) / 2;
    depths = TreeDepths(weights);
  }
  std::vector<uint8_t> lengths(freq.size(), 0);
  for (size_t i = 0; i < used.size(); ++i) lengths[used[i]] = static_cast<uint8_t>(depths[i]);
  return lengths;
}

std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  int maxLength = 0;
  for (uint8_t length : lengths) maxLength = std::max<int>(maxLength, length);
  std::vector<uint32_t> count(static_cast<size_t>(maxLength) + 2, 0);
  for (uint8_t length : lengths) {
    if (length) ++count[length];
  }
  std::vector<uint32_t> next(static_cast<size_t>(maxLength) + 2, 0);
  uint32_t code = 0;
  for (int length = 1; length <= maxLength; ++length) {
    code = (code + count[static_cast<size_t>(length) - 1]) << 1;
    next[static_cast<size_t>(length)] = code;
  }
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i]) codes[i] = static_cast<uint16_t>(next[lengths[i]]++);
  }
  return codes;
}

}  // namespace kw::pack::lzx
