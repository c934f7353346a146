/*
 * Checks that a data module makes itself known through the global pointer and holds its image
 * lists in full, then saves a picture of two of them. The picture has a row per list and is as
 * wide as the longest list needs.
 */
#include "app/DataMod.h"

#include "common/controls/ControlsTestSupport.h"
#include "common/controls/ImageList.h"
#include "common/controls/ValidationIcons.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// One row per image list, each image drawn four times its size.
QPixmap sheetOf(const QList<const TImageList*>& lists) {
  constexpr int kScale = 4;
  constexpr int kGap = 8;
  int columns = 0;
  for (const TImageList* list : lists) columns = std::max(columns, list->Count());
  // A cell is 72 pixels (16 * 4 + 8). Two lists, the longer with 5 images, give a sheet of 368 by
  // 152; the extra 8 are the right and bottom margin.
  const int cell = 16 * kScale + kGap;
  QPixmap sheet(columns * cell + kGap, int(lists.size()) * cell + kGap);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int row = 0; row < lists.size(); ++row) {
    for (int i = 0; i < lists[row]->Count(); ++i)
      painter.drawPixmap(QRect(kGap + i * cell, kGap + row * cell, 16 * kScale, 16 * kScale), lists[row]->Image(i));
  }
  return sheet;
}

TEST(DataMod, HoldsTheSharedImages) {
  TDataMod dataMod;
  EXPECT_EQ(DataMod, &dataMod);
  ASSERT_EQ(dataMod.ValidationImages()->Count(), controls::vsError + 1);
  ASSERT_EQ(dataMod.TransactionTypes()->Count(), tiDomesticDebit + 1);
  // With j below i each pair is compared once, so an image loaded twice under two types shows up.
  for (int i = 0; i < dataMod.TransactionTypes()->Count(); ++i) {
    for (int j = 0; j < i; ++j)
      EXPECT_NE(dataMod.TransactionTypes()->Image(i).toImage(), dataMod.TransactionTypes()->Image(j).toImage());
  }
  for (const TGlobalImage image : {TGlobalImage::Save, TGlobalImage::First, TGlobalImage::Delete, TGlobalImage::Paste})
    EXPECT_FALSE(dataMod.GlobalImages().Icon(image).isNull());
  controlstest::saveScreenshot(sheetOf({dataMod.ValidationImages(), dataMod.TransactionTypes()}),
                               QStringLiteral("DataModImages"));
}

}  // namespace
