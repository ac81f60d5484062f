// The sheet plan judged by the paper: its jobs printed through a simulated
// tray, the stack turned and put back at each flip, and every finished
// sheet checked against what a person expects to hold.
#include "job/sheet_plan.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tray.h"

namespace flipwise {
namespace {

using testing::Asked;
using testing::AskedFile;
using testing::Printed;
using testing::Tray;

std::vector<std::optional<Printed>> sides_of(const SheetPlan& plan, const PlannedJob& job) {
  std::vector<std::optional<Printed>> sides;
  for (const SheetRun& run : job.runs)
    for (int k = 0; k < run.count; ++k) {
      const int sheet = job.reversed ? run.last() - k : run.first + k;
      const SidePages side = plan.pages_on(run.file, job.face, sheet);
      if (side.blank())
        sides.emplace_back();
      else
        sides.push_back(Printed{run.file, run.copy, side.page[0], side.page[1]});
    }
  return sides;
}

PlanInput input_of(const Asked& c) {
  PlanInput input;
  input.sides = {c.fronts, c.backs, c.reverse, c.batch};
  input.layout = {c.two_up || c.booklet ? 2 : 1, c.booklet, c.signature};
  for (const AskedFile& f : c.files) input.files.push_back({f.pages, f.first, f.last, f.copies});
  return input;
}

// Prints the plan's jobs through a tray, as the operator handles the paper;
// with the backs alone, the fronts are in hand already.
Tray printed_through_a_tray(const Asked& c, const SheetPlan& plan) {
  Tray tray;
  if (!c.fronts) {
    std::vector<std::optional<Printed>> in_hand;
    for (const testing::ExpectedSheet& sheet : testing::expected_sheets(c))
      in_hand.push_back(sheet.front);
    tray.print(in_hand);
    tray.turn_and_put_back(c.reverse);
  }
  for (int b = 0; b < plan.batches(); ++b) {
    const PlannedBatch batch = plan.batch(b);
    if (batch.fronts) tray.print(sides_of(plan, *batch.fronts));
    if (batch.flip) tray.turn_and_put_back(c.reverse);
    if (batch.backs) tray.print(sides_of(plan, *batch.backs));
    tray.take_out();
  }
  tray.empty_tray();
  return tray;
}

// Every finished sheet is one a person expects, and each expected sheet is
// there once; no face is printed twice and no fresh sheet wasted.
void check_paper(const Asked& c) {
  const SheetPlan plan(input_of(c));
  const Tray tray = printed_through_a_tray(c, plan);
  const std::string wrong = testing::wrong_sheets(tray, testing::expected_sheets(c));
  ASSERT_EQ("", wrong) << testing::describe(c);
}

// The faults seen at real sizes, each on the paper it wasted.
TEST(SheetPlan, CasesThatWastedPaper) {
  // A batch that ends on a copy's last sheet, with no back: the next copy's
  // first page went onto its back.
  check_paper({{{5, 1, std::nullopt, 2}}, true, true, false, 3});
  // A copy that ends inside a batch, backs reversed: its blank back was
  // left out and every later back shifted.
  check_paper({{{45, 2, 49, 2}, {21, 2, 49, 2}, {12, 2, 49, 2}}, true, true, true, 5});
  // The backs alone, three copies: each copy's backs.
  check_paper({{{4, 1, std::nullopt, 3}}, false, true, false, 0});
  check_paper({{{5, 1, std::nullopt, 3}}, false, true, true, 0});
}

TEST(SheetPlan, RandomJobsPrintEverySheetRight) {
  std::mt19937 random(20270103);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 6000; ++round) {
    Asked c;
    // One page a side, two, or a booklet (in signatures that fit the tray).
    const int layout = pick(0, 2);
    c.two_up = layout == 1;
    c.booklet = layout == 2;
    const int sides = pick(0, 4);
    c.fronts = sides != 3 && sides != 4;
    c.backs = sides != 2;
    c.reverse = sides == 1 || sides == 4;
    c.batch = pick(0, 3) == 0 ? 0 : pick(1, 50);
    const int files = pick(1, 4);
    for (int f = 0; f < files; ++f) {
      AskedFile file{pick(1, pick(0, 1) ? 400 : 12), 1, std::nullopt, 1};
      if (pick(0, 2) == 0) file.first = pick(0, file.pages + 2);
      if (pick(0, 2) == 0) file.last = pick(file.first, file.pages + 3);
      file.copies = pick(1, 3);
      c.files.push_back(file);
    }
    if (c.booklet) {
      c.signature = pick(0, 1) ? 0 : pick(1, 6);
      if (c.batch > 0) c.signature = pick(1, std::min(c.batch, 6));
    }
    check_paper(c);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Two pages a side read in order, side after side; the places past the
// last page blank.
TEST(SheetPlan, TwoUpSidesReadInOrder) {
  for (const int pages : {1, 2, 3, 4, 5, 41, 200}) {
    Asked c{{{pages, 1, std::nullopt, 1}}};
    c.two_up = true;
    check_paper(c);
    std::vector<int> read;
    for (const testing::ExpectedSheet& sheet : testing::expected_sheets(c))
      for (const std::optional<Printed>& face : {std::optional<Printed>(sheet.front), sheet.back}) {
        read.push_back(face ? face->page : 0);
        read.push_back(face ? face->right : 0);
      }
    ASSERT_EQ(4u * ((pages + 3) / 4), read.size()) << pages;
    for (int k = 0; k < static_cast<int>(read.size()); ++k)
      EXPECT_EQ(k < pages ? k + 1 : 0, read[static_cast<std::size_t>(k)]) << pages << " " << k;
  }
}

// A booklet, folded, reads in order: every page once, the blanks at the
// end of each signature; 13 pages are 4 sheets, 52 in signatures of 4 are
// 13 sheets in 4 signatures.
TEST(SheetPlan, BookletsFoldedReadInOrder) {
  for (const auto& [pages, signature, sheets] :
       {std::tuple{13, 0, 4}, std::tuple{52, 4, 13}, std::tuple{1, 0, 1}, std::tuple{4, 0, 1},
        std::tuple{5, 0, 2}, std::tuple{200, 0, 50}, std::tuple{199, 7, 50}, std::tuple{9, 1, 3}}) {
    Asked c{{{pages, 1, std::nullopt, 1}}};
    c.booklet = true;
    c.signature = signature;
    check_paper(c);
    const SheetPlan plan(input_of(c));
    EXPECT_EQ(sheets, plan.sheets()) << pages;
    const std::vector<int> read = testing::folded_and_read(testing::expected_sheets(c), signature);
    std::vector<int> in_order;
    for (int k = 0; k < static_cast<int>(read.size()); ++k) {
      const int page = read[static_cast<std::size_t>(k)];
      if (page != 0) in_order.push_back(page);
      // A blank only once the signature's pages are done.
      if (page == 0 && k + 1 < static_cast<int>(read.size()) &&
          read[static_cast<std::size_t>(k + 1)] != 0) {
        const int per = 4 * (signature > 0 ? signature : sheets);
        EXPECT_EQ(0, (k + 1) % per) << pages << ": a blank inside at " << k;
      }
    }
    std::vector<int> all(static_cast<std::size_t>(pages));
    for (int page = 1; page <= pages; ++page) all[static_cast<std::size_t>(page - 1)] = page;
    EXPECT_EQ(all, in_order) << pages << " in signatures of " << signature;
  }
}

// With a tray, a booklet's batch ends where a signature does.
TEST(SheetPlan, BookletBatchesEndWithASignature) {
  Asked c{{{52, 1, std::nullopt, 1}}, true, true, false, 10};
  c.booklet = true;
  c.signature = 4;  // 4 + 4 + 4 + 1 sheets
  const SheetPlan plan(input_of(c));
  ASSERT_EQ(2, plan.batches());
  EXPECT_EQ((std::vector<SheetRun>{{0, 0, 1, 8}}), plan.batch(0).sheets);
  EXPECT_EQ((std::vector<SheetRun>{{0, 0, 9, 5}}), plan.batch(1).sheets);
  check_paper(c);
}

// A tray takes whole signatures, as many as fit, across copies; the last
// signature, shorter, may join a batch that a whole one would not.
TEST(SheetPlan, BookletBatchesTakeAsManySignaturesAsFit) {
  // Two copies of 10 sheets in signatures of 3, 3, 3 and 1, a tray of 7.
  Asked c{{{40, 1, std::nullopt, 2}}, true, true, false, 7};
  c.booklet = true;
  c.signature = 3;
  const SheetPlan plan(input_of(c));
  ASSERT_EQ(3, plan.batches());
  EXPECT_EQ((std::vector<SheetRun>{{0, 0, 1, 6}}), plan.batch(0).sheets);
  EXPECT_EQ((std::vector<SheetRun>{{0, 0, 7, 4}, {0, 1, 1, 3}}), plan.batch(1).sheets);
  EXPECT_EQ((std::vector<SheetRun>{{0, 1, 4, 7}}), plan.batch(2).sheets);
  check_paper(c);
}

// Before its pages are counted a file is planned with more than any has
// (2^28 pages): a small tray then makes tens of millions of batches, which
// the plan gives without holding them one by one.
long peak_memory_kib() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_maxrss;
}

TEST(SheetPlan, PlansForAnUncountedFileComeAtOnce) {
  const int pages = 1 << 28;
  const long before = peak_memory_kib();
  struct Case {
    int tray, pages_a_side;
    bool booklet;
    int signature;  // of a booklet; 0: one of all its sheets, larger than any tray
    int batches;
    SheetRun last;  // the last batch's sheets
  };
  for (const Case& t : {Case{1, 1, false, 0, 1 << 27, {0, 0, 1 << 27, 1}},
                        Case{3, 1, false, 0, 44739243, {0, 0, 134217727, 2}},
                        Case{2, 2, false, 0, 1 << 25, {0, 0, (1 << 26) - 1, 2}},
                        Case{2, 2, true, 1, 1 << 25, {0, 0, (1 << 26) - 1, 2}},
                        Case{7, 2, true, 3, 11184811, {0, 0, 67108861, 4}},
                        Case{8, 2, true, 0, 1, {0, 0, 1, 1 << 26}}}) {
    PlanInput input;
    input.sides = {true, true, false, t.tray};
    input.layout = {t.pages_a_side, t.booklet, t.signature};
    input.files.push_back({pages, 1, std::nullopt, 1});
    const SheetPlan plan(input);
    ASSERT_EQ(t.batches, plan.batches()) << t.tray << ", " << t.signature;
    EXPECT_EQ((std::vector<SheetRun>{t.last}), plan.batch(t.batches - 1).sheets)
        << t.tray << ", " << t.signature;
  }
  // Held one by one, the starts of the first plan's batches alone took
  // 1 GiB.
  EXPECT_LT(peak_memory_kib() - before, 64 * 1024);
}

// Random stacks with a tray: no batch takes more than the tray; each but
// the last is full, or, in a booklet, begins a signature and ends where
// the next signature would not fit.
TEST(SheetPlan, RandomBatchesFillTheTray) {
  std::mt19937 random(20270104);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 3000; ++round) {
    Asked c;
    c.booklet = pick(0, 1) == 1;
    c.batch = pick(1, 30);
    if (c.booklet) c.signature = pick(1, std::min(c.batch, 8));
    for (int f = pick(1, 3); f > 0; --f)
      c.files.push_back({pick(1, pick(0, 1) ? 300 : 20), 1, std::nullopt, pick(1, 3)});
    const SheetPlan plan(input_of(c));
    // A signature's sheets, from sheet `first` of `file`.
    const auto signature_at = [&](const SheetRun& run) {
      EXPECT_EQ(0, (run.first - 1) % c.signature) << testing::describe(c);
      return std::min(c.signature, plan.sheets_of(run.file) - run.first + 1);
    };
    long sheets = 0;
    for (int b = 0; b < plan.batches(); ++b) {
      const PlannedBatch batch = plan.batch(b);
      sheets += batch.count();
      ASSERT_LE(batch.count(), c.batch) << testing::describe(c) << ", batch " << b;
      if (batch.last) continue;
      const PlannedBatch next = plan.batch(b + 1);
      if (!c.booklet)
        EXPECT_EQ(c.batch, batch.count()) << testing::describe(c) << ", batch " << b;
      else
        EXPECT_GT(batch.count() + signature_at(next.sheets.front()), c.batch)
            << testing::describe(c) << ", batch " << b;
    }
    EXPECT_EQ(plan.sheets(), sheets) << testing::describe(c);
    if (::testing::Test::HasFailure()) return;
  }
}

// The batches cut the stack where the tray is full, whatever file or copy
// the cut falls in, and the flip is asked only where a back follows.
TEST(SheetPlan, BatchesFillTheTray) {
  const SheetPlan plan(
      {{{7, 1, std::nullopt, 2}, {3, 1, std::nullopt, 1}}, {true, true, false, 3}, {}});
  ASSERT_EQ(4, plan.batches());  // 4 + 4 + 2 sheets
  EXPECT_EQ((std::vector<SheetRun>{{0, 0, 1, 3}}), plan.batch(0).sheets);
  EXPECT_EQ((std::vector<SheetRun>{{0, 0, 4, 1}, {0, 1, 1, 2}}), plan.batch(1).sheets);
  EXPECT_EQ((std::vector<SheetRun>{{0, 1, 3, 2}, {1, 0, 1, 1}}), plan.batch(2).sheets);
  EXPECT_EQ((std::vector<SheetRun>{{1, 0, 2, 1}}), plan.batch(3).sheets);
  EXPECT_TRUE(plan.batch(3).last);
  // Its only sheet has no back: nothing to turn it for.
  EXPECT_FALSE(plan.batch(3).backs);
  EXPECT_FALSE(plan.batch(3).flip);
  // One file of one page alone still has its flip.
  const SheetPlan one({{{1, 1, std::nullopt, 1}}, {}, {}});
  EXPECT_TRUE(one.batch(0).flip);
  EXPECT_FALSE(one.batch(0).backs);
}

TEST(SheetPlan, NothingInTheRangeIsNoSheet) {
  const SheetPlan plan({{{3, 9, std::nullopt, 1}, {4, 2, 2, 1}}, {false, true, false, 0}, {}});
  EXPECT_EQ(0, plan.sheets_of(0));
  // The backs alone of page 2: sheet 1.
  EXPECT_EQ(1, plan.sheets_of(1));
  const SheetPlan fronts({{{4, 2, 2, 1}}, {true, false, false, 0}, {}});
  EXPECT_EQ(0, fronts.sheets());
  EXPECT_EQ(0, fronts.batches());
}

}  // namespace
}  // namespace flipwise
