// yeb_contract: runs the contract cases and the properties against the yeb
// named by VOR_BIN_EXE_yeb (else the yeb beside this program).

#include <rapidcheck.h>

#include "block_cases.hpp"
#include "contract_cases.hpp"
#include "first_run_cases.hpp"
#include "forms_and_sizes_cases.hpp"
#include "held_cases.hpp"
#include "places_cases.hpp"
#include "property_cases.hpp"
#include "reader_shortcuts_cases.hpp"
#include "time_cases.hpp"

int main(int argc, char** argv) {
  // RapidCheck notes its configuration on standard error when it first
  // reads it: once here, not inside the first property's captured output.
  rc::detail::configuration();
  return harness::test_main_static(
      argc, argv,
      {version_changelog::contract::kContractCases,
       version_changelog::contract::kPropertyCases,
       version_changelog::contract::kTimeCases,
       version_changelog::contract::kPlacesCases,
       version_changelog::contract::kBlockCases,
       version_changelog::contract::kFormsAndSizesCases,
       version_changelog::contract::kFirstRunCases,
       version_changelog::contract::kHeldCases,
       version_changelog::contract::kReaderShortcutCases});
}
