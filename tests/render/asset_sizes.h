// The file sizes of the asset table's rows, two-state pictures counting both states; shared by
// the drawing tests and the drawing benchmark, which both make stand-in pictures of these sizes.
#pragma once
#include "render/assets.h"

namespace rendertest {

struct Size {
  int width, height;
};

constexpr Size assetSizes[assetRowCount] = {
    {800, 600}, {278, 13},  {118, 130}, {800, 600}, {800, 600}, {210, 30},  {180, 210}, {198, 56}, {63, 180},
    {440, 40},  {900, 90},  {26, 52},   {26, 52},   {26, 52},   {26, 52},   {196, 60},  {261, 66}, {215, 79},
    {190, 108}, {181, 118}, {150, 118}, {216, 134}, {130, 98},  {47, 30},   {76, 30},   {59, 27},  {91, 27},
    {57, 27},   {66, 45},   {60, 44},   {45, 28},   {33, 21},   {111, 120}, {66, 29},   {89, 29},  {179, 104},
    {293, 126}, {127, 4},   {30, 30},   {86, 102},  {78, 88},
};

}  // namespace rendertest
