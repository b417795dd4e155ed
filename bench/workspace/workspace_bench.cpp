// The selector's search over 10,000 mirrored harvest objects, one keystroke
// at a time, and an object's assortments over 2,000 products in 40 groups.
#include <string>
#include <vector>

#include <QString>

#include <benchmark/benchmark.h>

#include "services/forwarding/assortments.h"
#include "ui/workspace/harvest_object_list_model.h"

namespace {

// Ids start at 1 while the numbers in the texts start at 0, so id 1 is "Norra skiftet 0 vid
// Ålsjön" with contract K-100000. Every name holds "skiftet ", so only the digits of a query tell
// the names apart.
std::vector<services::HarvestObjectWithSubObjects> mirroredObjects(int count) {
  std::vector<services::HarvestObjectWithSubObjects> objects;
  objects.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    services::HarvestObjectWithSubObjects object;
    object.harvestObject.id = i + 1;
    object.harvestObject.objectName = "Norra skiftet " + std::to_string(i) + " vid Ålsjön";
    object.harvestObject.contractNumber = "K-" + std::to_string(100000 + i);
    object.harvestObject.objectUserId = "OBJ" + std::to_string(7000 + i);
    objects.push_back(std::move(object));
  }
  return objects;
}

// Typing "skiftet 12" one letter after another: each iteration is one
// keystroke, which filters all objects again.
void BM_SelectorSearchPerKeystroke(benchmark::State& state) {
  // Built before the timed loop, so the cost of creating the objects and the filter stays out of
  // the measurement.
  const ui::workspace::HarvestObjectFilter filter(mirroredObjects(10000));
  const QString typed = QStringLiteral("skiftet 12");
  std::vector<QString> queries;
  for (int length = 1; length <= typed.size(); ++length) queries.push_back(typed.left(length));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.matching(queries[next]));
    // Wraps from the full text back to "s", so the reported time averages over ten query lengths.
    // "skiftet 1" occurs in 1,111 of the names, "skiftet 12" in 111.
    next = (next + 1) % queries.size();
  }
}
BENCHMARK(BM_SelectorSearchPerKeystroke)->Unit(benchmark::kMicrosecond);

// Only even products join a group: 1,000 of them over 40 groups, 25 in each. The odd ones stay in
// the list without a group.
void BM_AssortmentsList(benchmark::State& state) {
  std::vector<services::AssortmentGroup> groups;
  std::vector<services::ObjectProduct> products;
  for (int i = 0; i < 2000; ++i) {
    services::ObjectProduct product;
    product.machineId = 1 + i % 5;
    product.productKey = i;
    product.productName = "Product " + std::to_string(i);
    product.logCount = (i * 37) % 500;
    products.push_back(product);
    if (i % 2 == 0) {
      // For even i the index i % 80 / 2 runs 0, 1, ... 39 and then repeats, so a missing group is
      // always the next one to append: i = 78 creates group 39, i = 80 reuses group 0.
      if (groups.size() <= static_cast<std::size_t>(i % 80 / 2)) {
        services::AssortmentGroup group;
        group.id = "group-" + std::to_string(groups.size());
        group.name = "Group " + std::to_string(groups.size());
        groups.push_back(group);
      }
      groups[static_cast<std::size_t>(i % 80 / 2)].products.push_back({product.machineId, product.productKey});
    }
  }
  const services::Assortments assortments(groups);
  for (auto _ : state) benchmark::DoNotOptimize(assortments.list(products));
}
BENCHMARK(BM_AssortmentsList)->Unit(benchmark::kMicrosecond);

}  // namespace
