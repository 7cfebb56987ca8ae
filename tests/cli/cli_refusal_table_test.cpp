// Every row of the parser's refusal table through corvelle-host's reader: each gets the result
// code the parser gives and a reason that names the field the parser refused, in either byte
// order.
#include <gtest/gtest.h>

#include <string>

#include "cli/tiff_facts.h"
#include "refusal_cases.h"

namespace corvelle::testing {
namespace {

class ReasonForEachRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ReasonForEachRefusal, NamesTheFieldThePluginRefuses) {
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    SCOPED_TRACE(order == ByteOrder::kLittle ? "II" : "MM");
    TiffBuilder builder(order);
    GetParam().build(builder);
    const std::vector<std::uint8_t> bytes = builder.Build();
    cli::MemorySource source(bytes);
    const cli::TiffFacts facts = cli::ExamineTiff(source);
    ASSERT_EQ(facts.findings.size(), 1u);
    EXPECT_EQ(facts.findings[0].result, GetParam().expected);
    const std::string reason = cli::ReasonFor(facts, GetParam().expected);
    EXPECT_NE(reason.find(GetParam().field), std::string::npos) << reason;
    EXPECT_TRUE(facts.warnings.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(ParserTable, ReasonForEachRefusal, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvelle::testing
