"""nimbrel_image: a Korvane RAM image made by nimbrel from an auto file.

The data files that the auto file may load are declared, as Bazel needs
every input of an action declared before it runs; a glob of the package's
data files will do. The tool refuses a data file that isn't declared
(--declared), as a sandbox or a remote executor would, and tells Bazel which
declared files it didn't read (--unused-inputs), so that an edit of one of
those runs nothing. The tool runs directly, with no shell, found on the
PATH that --action_env=PATH hands the action.
"""

def _nimbrel_image_impl(ctx):
    image = ctx.actions.declare_file(ctx.attr.out or ctx.label.name + ".img")
    declared = ctx.actions.declare_file(ctx.label.name + ".declared")
    unused = ctx.actions.declare_file(ctx.label.name + ".unused")

    # One name a line, as the tool opens them: the execution root's paths.
    # The list names itself, so that the tool counts it among the unused
    # inputs: it only repeats which files are inputs, and a declared file
    # that comes or goes without being loaded then runs nothing either.
    ctx.actions.write(declared, "".join([
        f.path + "\n"
        for f in ctx.files.data + [declared]
    ]))

    args = ctx.actions.args()
    args.add("--declared", declared)
    args.add("--unused-inputs", unused)
    if ctx.attr.overlap:
        args.add("--overlap", ctx.attr.overlap)

    # The auto file's names are relative to its package. In the root
    # package they are the paths already: `./prog.bin` would be no
    # declared name.
    if ctx.file.auto_file.dirname not in ("", "."):
        args.add("--data-folder", ctx.file.auto_file.dirname)
    args.add("--")
    args.add(ctx.file.auto_file)
    args.add(image)
    if ctx.attr.grab_start:
        args.add(ctx.attr.grab_start)

    ctx.actions.run(
        executable = "nimbrel",
        arguments = [args],
        inputs = [ctx.file.auto_file, declared] + ctx.files.data,
        outputs = [image, unused],
        unused_inputs_list = unused,
        # The PATH of --action_env=PATH, to find the tool by; no shell.
        use_default_shell_env = True,
        mnemonic = "NimbrelImage",
        progress_message = "Making %s from %s" % (image.short_path, ctx.file.auto_file.short_path),
    )
    return [DefaultInfo(files = depset([image]))]

nimbrel_image = rule(
    implementation = _nimbrel_image_impl,
    attrs = {
        "auto_file": attr.label(allow_single_file = True, mandatory = True),
        "data": attr.label_list(allow_files = True),
        "out": attr.string(),
        "overlap": attr.string(values = ["", "allow", "warn", "identical", "error"]),
        "grab_start": attr.string(),
    },
)
