#include <gtest/gtest.h>

#include <string>

#include "enemies/CustomEnemy.h"
#include "enemies/GeltoEnemies.h"
#include "game/GeltoBoard.h"
#include "sprites/BgMap.h"
#include "sprites/SpriteChips.h"
#include "tests/data/DataFiles.h"

// Only the kinds the factory makes in this edition stand on the stages it
// plays: the tally counts every enemy chip of the object layer and would pay
// for enemies that never appear. Each stage has an enemy to defeat inside
// the play area, or it could never be cleared.
TEST(ShippedStages, EveryEnemyChipIsAKindThisEditionMakesAndEachStageHasOneToDefeat) {
  for (int stage = 1; stage <= 8; ++stage) {
    SCOPED_TRACE("Stage" + std::to_string(stage));
    TBgMap layer(&datatest::Provider(), 12, 12, 30, 30);
    ASSERT_TRUE(layer.LoadFromFile(datatest::DataFile("Stage" + std::to_string(stage) + ".map3"),
                                   datatest::DataFile("Bg.spr")));
    int counted = 0;
    for (int r = 0; r < layer.GetRows(); ++r)
      for (int c = 0; c < layer.GetCols(); ++c) {
        const TSpriteFrame* f = TGeltoBoard::FirstFrame(&layer, {c, r});
        if (!f) continue;
        const int code = EnemyKindCode(f->KindName);
        if (code == 0) continue;
        EXPECT_TRUE(EditionEnemyKind(code)) << f->KindName << " at " << c << "," << r;
        const bool defeatable = code == otBrimble || code == otGyoJin || code == otHopper || code == otHopper2 ||
                                code == otMultiBrimble;
        if (defeatable && TCustomEnemy::InPlayArea({c, r})) ++counted;
      }
    EXPECT_GE(counted, 1);
  }
}
