/*
 * Labels a method by its table name or its number.
 */
#include "zip/methods.h"

std::string method_verbose_name(std::uint16_t method)
{
    const MethodInfo* info = method_info(method);
    if (info != nullptr && !info->verbose.empty()) {
        return std::string(info->verbose);
    }
    std::string number = std::to_string(method);
    // The size test keeps the subtraction from wrapping beyond three digits.
    return "Unk:" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
}
