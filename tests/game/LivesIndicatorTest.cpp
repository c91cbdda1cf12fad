/*
 * Checks the lives display, from the plain mapping of a lives count to a digit up to the indicator
 * the player holds in a running stage. Play has to come first in each fixture test, because
 * Indicator() dereferences what the player holds. SetValue and Show keep the raw count in Value
 * and choose the digit chip through the same mapping.
 */
#include <gtest/gtest.h>

#include "tests/game/HeroFixture.h"

TEST(LivesIndicatorDigit, ShowsTheSpareLives) {
  // The digit is the count less one, so 3 shows 2. A count of 0 still gives 0, while negative
  // counts and those from 11 up share chip 10.
  struct Case { int lives; int digit; } cases[] = {{-1, 10}, {-50, 10}, {0, 0}, {1, 0}, {2, 1},
                                                   {3, 2},   {10, 9},   {11, 10}, {99, 10}};
  for (const auto& c : cases) EXPECT_EQ(IndicatorDigitOf(c.lives), c.digit) << c.lives;
}

namespace {

class LivesIndicatorTest : public HeroTest {
 protected:
  TGeltoIndicator& Indicator() { return *Player->GetIndicator(); }
  std::string Digit() { return Indicator().DigitSprite->Chip->Name(); }
};

}  // namespace

TEST_F(LivesIndicatorTest, TheStageStartShowsItAtTheBottomLeft) {
  Play(OpenField());
  EXPECT_TRUE(Indicator().Active);
  EXPECT_EQ(Indicator().Shown, 1);
  EXPECT_EQ(Indicator().Priority, 3000);
  EXPECT_EQ(Indicator().Value, 3);
  EXPECT_EQ(Digit(), "2");
  EXPECT_EQ(Indicator().IconSprite->Chip->Name(), "gelto1");
  EXPECT_EQ(Indicator().IconSprite->X, 1);
  EXPECT_EQ(Indicator().IconSprite->Y, 112);
  EXPECT_EQ(Indicator().DigitSprite->X, 9);
  EXPECT_EQ(Indicator().DigitSprite->Y, 112);
  EXPECT_EQ(Indicator().IconSprite->Visible, 1);
  EXPECT_EQ(Indicator().DigitSprite->Visible, 1);
}

TEST_F(LivesIndicatorTest, ItIsHiddenButActiveOnStageIndexNine) {
  Play(OpenField(), 9);
  EXPECT_TRUE(Indicator().Active);
  EXPECT_EQ(Indicator().Shown, 0);
  EXPECT_EQ(Indicator().IconSprite->Visible, 0);
  EXPECT_EQ(Indicator().DigitSprite->Visible, 0);
}

TEST_F(LivesIndicatorTest, ValuesPickTheirDigitChip) {
  Play(OpenField());
  for (int v : {0, 1, 2, 7, 10, 11, -3}) {
    Indicator().SetValue(v);
    // Value keeps the count as given, even -3; only the chip choice is limited.
    EXPECT_EQ(Indicator().Value, v);
    EXPECT_EQ(Digit(), std::to_string(IndicatorDigitOf(v))) << v;
  }
}

TEST_F(LivesIndicatorTest, HideDeactivatesAndShowComesBackWithTheValue) {
  Play(OpenField());
  Indicator().Hide();
  EXPECT_FALSE(Indicator().Active);
  EXPECT_EQ(Indicator().DigitSprite->Visible, 0);
  Indicator().Show(5);
  EXPECT_TRUE(Indicator().Active);
  EXPECT_EQ(Indicator().DigitSprite->Visible, 1);
  EXPECT_EQ(Digit(), "4");
  Indicator().SetX(20);
  Indicator().SetY(30);
  // The digit follows the icon 8 pixels to its right: 20 gives 28, as 1 gives 9 at the stage
  // start.
  EXPECT_EQ(Indicator().DigitSprite->X, 28);
  EXPECT_EQ(Indicator().DigitSprite->Y, 30);
  EXPECT_FALSE(Indicator().HandleMessage(msgIsPlayer));
}

TEST_F(LivesIndicatorTest, TheSceneOwnsTheIndicatorOnceThePlayerIsAdded) {
  Play(OpenField());
  TGeltoIndicator* ind = Player->GetIndicator();
  ASSERT_NE(ind, nullptr);
  // The lookup by ID shows that the scene holds the very object the player points to.
  EXPECT_EQ(Game.Scene->FindDango(ind->ID), ind);
}
