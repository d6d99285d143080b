# Compile options every target of the project gets: warnings, and the sanitizer or fuzzer
# instrumentation of the configuration. Applied per target, never globally.
function(sfp_target_options target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(SFP_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                               -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(SFP_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                               -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()
