#ifndef NIMBREL_HEX_FIELD_H
#define NIMBREL_HEX_FIELD_H

// The two readers of hexadecimal numbers. The auto file's addresses and the
// grab start read every byte as a digit, as they always have, so that no
// run changes; an option's value refuses all but its digits, so that a
// mistyped one is an error, not a wrong number.

#include <cstddef>
#include <cstdint>
#include <optional>

/// Reads `count` bytes as a hexadecimal number, modulo 2^32.
///
/// No byte is refused: '0' to '9' count as their digit, every other byte as
/// its code (A to Z folded to a to z) minus 87, so a to f and A to F give 10
/// to 15 and anything else gives some other, possibly negative, digit that
/// wraps. Leading digits beyond the last eight are shifted out. An empty field
/// reads as 0.
std::uint32_t hex_field_value(const unsigned char* bytes, std::size_t count);

/// The value of a field that holds the digits that gave `value` and then
/// `count` more, for a field that arrives in pieces.
std::uint32_t hex_field_extend(std::uint32_t value, const unsigned char* bytes,
                               std::size_t count);

/// The value of `text` when it is `min_digits` to `max_digits` hexadecimal
/// digits (0 to 9, a to f, A to F) and nothing else; nothing otherwise.
std::optional<std::uint32_t> hex_option_value(const char* text,
                                              std::size_t min_digits,
                                              std::size_t max_digits);

#endif
