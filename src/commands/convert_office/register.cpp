/*
 * Registers two commands: conversion reads fileName, dataBase64 and an optional converter, decodes
 * the Base64, converts with the process's environment and returns the PDF as Base64; diagnosis
 * returns the converter report.
 */
#include "commands/convert_office/register.hpp"

#include "commands/convert_office/convert_office.hpp"
#include "commands/image_ops/base64.hpp"
#include "commands/image_ops/command_args.hpp"

namespace trelluna {

namespace {

Outcome convert_office_to_pdf(const Json& call_args, CommandContext&) {
    ArgsRecord args(call_args, "convert_office_to_pdf");
    std::string file_name = args.text("fileName");
    std::string data = args.text("dataBase64");
    std::optional<std::string> converter = args.optional_text("converter");
    // All arguments are read before the rejection is checked, so one check covers every missing or
    // mistyped field.
    if (args.rejection()) return *args.rejection();

    auto bytes = base64_decode(data);
    if (!bytes) return Outcome::failure("Base64デコード失敗: " + bytes.error().message());
    // A missing converter means auto.
    auto pdf = convert_office_file_to_pdf(*bytes, file_name, parse_converter_choice(converter.value_or("auto")),
                                          ConverterEnvironment::from_process());
    if (!pdf) return Outcome(pdf.error());
    return Json(base64_encode(*pdf));
}

Outcome diagnose(const Json&, CommandContext&) {
    return diagnose_converters(ConverterEnvironment::from_process());
}

}  // namespace

void register_convert_office_commands(CommandRegistry& registry) {
    registry.add("convert_office_to_pdf", CommandKind::Async, convert_office_to_pdf);
    registry.add("diagnose_converters", CommandKind::Async, diagnose);
}

}  // namespace trelluna
