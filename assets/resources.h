// The packaged files that glib-compile-resources compiles into the binary (--manual-register).
#pragma once

extern "C" {
void pellora_register_resource(void);
void pellora_unregister_resource(void);
}
