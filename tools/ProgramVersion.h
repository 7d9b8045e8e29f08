#pragma once
// What the version box shows.
namespace velodoc {

inline constexpr char kProgramVersion[] = "7.6.05";
inline constexpr char kVersionLabel[] = "版本: ";
inline constexpr char kSupportedImagesText[] =
    "支持图片:      1位, 8位黑白，24位,32位黑白或彩色JPG，TIF, PNG";

}  // namespace velodoc
