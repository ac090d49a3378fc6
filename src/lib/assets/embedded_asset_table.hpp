#pragma once

#include "assets/asset_table.hpp"

namespace sheetcleave {

// The table compiled into this executable from the built page folder. Defined
// by the source the build generates from that folder (tools/asset_table_gen.cpp,
// library sheetcleave_page_assets), not by the core: only executables that
// embed the page link it.
const AssetTable& embeddedAssetTable();

}  // namespace sheetcleave
