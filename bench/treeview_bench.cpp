// Adding 50,000 nodes to a tree view and looking each up by key, against a std::unordered_map of
// the same keys: the favourites tree of a heavy user is rebuilt branch by branch this way.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/TreeView.h"

namespace {

constexpr int kNodes = 50'000;
constexpr int kPerFolder = 100;

class BenchForm : public forms::Form {
public:
    BenchForm() : Form("frmBench") {}
    forms::TreeView TreeView1{*this, "TreeView1"};
};

// Keys as the favourites store makes them: "*" and a number; folders every kPerFolder nodes.
const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        k.reserve(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            std::string key = "*";
            key += std::to_string(1000000 + i * 7);
            k.push_back(std::move(key));
        }
        return k;
    }();
    return keys;
}

void BM_TreeViewAddAndLookUp(benchmark::State& state) {
    const auto& keys = Keys();
    for (auto _ : state) {
        BenchForm form;
        auto& nodes = form.TreeView1.Nodes();
        forms::Node* folder = nullptr;
        for (int i = 0; i < kNodes; ++i) {
            if (i % kPerFolder == 0) folder = &nodes.Add({}, tvwLast, keys[static_cast<size_t>(i)], "folder");
            else nodes.Add(folder, tvwChild, keys[static_cast<size_t>(i)], "report");
        }
        std::size_t found = 0;
        for (const auto& key : keys) found += nodes(key).Text().size();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_TreeViewAddAndLookUp)->Unit(benchmark::kMillisecond);

struct PlainNode {
    std::string key;
    std::string text;
    PlainNode* parent;
};

void BM_UnorderedMapAddAndLookUp(benchmark::State& state) {
    const auto& keys = Keys();
    for (auto _ : state) {
        std::unordered_map<std::string, PlainNode> map;
        PlainNode* folder = nullptr;
        for (int i = 0; i < kNodes; ++i) {
            const std::string& key = keys[static_cast<size_t>(i)];
            auto [it, inserted] = map.emplace(key, PlainNode{key, i % kPerFolder == 0 ? "folder" : "report", folder});
            if (i % kPerFolder == 0) folder = &it->second;
        }
        std::size_t found = 0;
        for (const auto& key : keys) found += map.at(key).text.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_UnorderedMapAddAndLookUp)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
