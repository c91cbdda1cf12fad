#pragma once
// The hero's stage fixture with the ending's and the fairies' chip sets, and
// a recorder of the scene's named commands.
#include <string>
#include <utility>
#include <vector>

#include "tests/game/HeroFixture.h"

// The crown's chips ("ending.spr") and the fairies' ("fairly.spr").
inline void WriteEndingChips(TStageFixture& data) {
  data.WriteChips("ending", {HeroChip("crown_l", 1), HeroChip("crown_u", 1), HeroChip("crown_r", 1),
                             HeroChip("crown_d", 1), HeroChip("crown_shadow", 1), HeroChip("crown_drop", 2),
                             HeroChip("crown_water", 2)});
  data.WriteChips("fairly", {HeroChip("fairly1", 2), HeroChip("fshadow1", 1), HeroChip("erfairly1", 3),
                             HeroChip("flash2", 3, 2), HeroChip("first1", 2), HeroChip("middle1", 2),
                             HeroChip("last1", 2), HeroChip("first3", 2), HeroChip("middle3", 2),
                             HeroChip("last3", 2)});
  data.WriteChips("enemy", {HeroChip("pole1", 1)});
}

// Notes every named command of the scene.
class TCommandRecorder : public TDango {
 public:
  bool HandleCommand(const std::string& Name, const std::string& Value) override {
    Commands.emplace_back(Name, Value);
    return false;
  }
  std::vector<std::pair<std::string, std::string>> Commands;
};

// Answers msgIsPanDone once Answer is set and counts the questions.
class TPanAnswerer : public TDango {
 public:
  bool HandleMessage(int Code) override {
    if (Code != msgIsPanDone) return false;
    ++Asked;
    return Answer;
  }
  bool Answer = false;
  int Asked = 0;
};

class EndingFixture : public HeroTest {
 protected:
  EndingFixture() { WriteEndingChips(Data); }

  // An open field with the player's start at (Col, Row).
  static HeroStage FieldWithStart(int Col, int Row) {
    HeroStage s = OpenField();
    PutAt(s.Objects, Col, Row, 'g');
    return s;
  }
};
