# plot(): the program's --plot picture of the run, drawn on R's device. The
# core lays the picture out (report/reference_plot.h: the panels, the bins
# with an edge at the estimate, each test's tail shaded, the null and the
# estimate as lines inside the axis, counts and p above each panel) and hands
# it over as SVG; this draws its elements as they stand: rectangles, lines
# and texts at the picture's coordinates, styled by the picture's own style
# sheet. The picture is scaled to the device as a whole, keeping its aspect,
# so that its texts keep their places against the bars and lines.

plot.raffle_test <- function(x, file = NULL, ...) {
    chkDots(...)
    if (!is.null(file)) {
        if (!is.character(file) || length(file) != 1L || is.na(file))
            stop("file must be a single file name", call. = FALSE)
        writeLines(x$picture, file, sep = "")
    }
    draw_svg(x$picture)
    invisible(x)
}

# An element's attributes, from the text of its start tag.
svg_attributes <- function(tag) {
    found <- regmatches(tag, gregexpr("[a-zA-Z][a-zA-Z0-9-]*=\"[^\"]*\"", tag))[[1]]
    values <- sub("^[^=]*=\"(.*)\"$", "\\1", found)
    stats::setNames(values, sub("=.*$", "", found))
}

# The style sheet's declarations by selector ("text", ".bar", ...).
svg_styles <- function(svg) {
    sheet <- regmatches(svg, regexpr("<style>[^<]*</style>", svg))
    sheet <- gsub("</?style>", "", sheet)
    rules <- regmatches(sheet, gregexpr("[^{}]+\\{[^}]*\\}", sheet))[[1]]
    styles <- list()
    for (rule in rules) {
        selectors <- trimws(strsplit(sub("\\{.*$", "", rule), ",")[[1]])
        body <- strsplit(sub("^[^{]*\\{(.*)\\}$", "\\1", rule), ";")[[1]]
        declarations <- stats::setNames(trimws(sub("^[^:]*:", "", body)), trimws(sub(":.*$", "", body)))
        for (selector in selectors) styles[[selector]] <- c(styles[[selector]], declarations)
    }
    styles
}

# The declarations in force for an element: its kind's, then each class's.
element_style <- function(styles, kind, classes) {
    style <- styles[[kind]]
    if (is.null(style)) style <- character()
    for (class in strsplit(classes, " ")[[1]]) {
        extra <- styles[[paste0(".", class)]]
        style[names(extra)] <- extra
    }
    style
}

svg_colour <- function(colour) {
    if (is.null(colour) || is.na(colour) || colour == "none") return(NA)
    if (grepl("^#[0-9a-fA-F]{3}$", colour)) {
        digits <- strsplit(substring(colour, 2), "")[[1]]
        colour <- paste0("#", paste0(digits, digits, collapse = ""))
    }
    colour
}

svg_text_content <- function(text) {
    text <- gsub("&lt;", "<", text, fixed = TRUE)
    text <- gsub("&gt;", ">", text, fixed = TRUE)
    text <- gsub("&quot;", "\"", text, fixed = TRUE)
    gsub("&amp;", "&", text, fixed = TRUE)
}

# The picture's elements as drawing instructions on a window of the
# picture's coordinates (y downwards): for each, the graphics function and
# its arguments. `inches` is the size of the picture's unit on the device,
# `point_size` the device's, for the sizes of texts and lines.
picture_elements <- function(svg, inches, point_size) {
    styles <- svg_styles(svg)
    number <- function(attributes, name) as.double(attributes[[name]])
    stroke_width <- function(style) {
        width <- style["stroke-width"]
        if (is.na(width)) 1 else as.double(width)
    }
    line_width <- function(style) stroke_width(style) * inches * 96
    # R's dashes are in units of the line's width, the picture's in its own units.
    line_type <- function(style) {
        dashes <- style["stroke-dasharray"]
        if (is.na(dashes)) return("solid")
        lengths <- pmax(1, pmin(15, round(as.double(strsplit(dashes, "[ ,]+")[[1]]) / stroke_width(style))))
        paste(sprintf("%X", lengths), collapse = "")
    }
    elements <- regmatches(svg, gregexpr("<(rect|line) [^>]*/>|<text [^>]*>[^<]*</text>", svg))[[1]]
    lapply(elements, function(element) {
        kind <- sub("^<([a-z]+) .*$", "\\1", element)
        attributes <- svg_attributes(sub(">.*$", ">", element))
        classes <- if ("class" %in% names(attributes)) attributes[["class"]] else ""
        style <- element_style(styles, kind, classes)
        if (kind == "rect") {
            left <- number(attributes, "x")
            top <- number(attributes, "y")
            list(draw = "rect", classes = classes,
                 arguments = list(left, top + number(attributes, "height"), left + number(attributes, "width"), top,
                                  col = svg_colour(if ("fill" %in% names(attributes)) attributes[["fill"]]
                                                   else style["fill"]),
                                  border = svg_colour(style["stroke"]), lwd = line_width(style)))
        } else if (kind == "line") {
            list(draw = "segments", classes = classes,
                 arguments = list(number(attributes, "x1"), number(attributes, "y1"), number(attributes, "x2"),
                                  number(attributes, "y2"), col = svg_colour(style["stroke"]),
                                  lwd = line_width(style), lty = line_type(style)))
        } else {
            font_size <- as.double(sub("px$", "", style["font-size"]))
            anchor <- if ("text-anchor" %in% names(attributes)) attributes[["text-anchor"]] else "start"
            turned <- "transform" %in% names(attributes) && grepl("^rotate\\(-90", attributes[["transform"]])
            list(draw = "text", classes = classes,
                 arguments = list(number(attributes, "x"), number(attributes, "y"),
                                  svg_text_content(sub("^<text [^>]*>([^<]*)</text>$", "\\1", element)),
                                  adj = c(c(start = 0, middle = 0.5, end = 1)[[anchor]], 0),
                                  srt = if (turned) 90 else 0, cex = font_size * inches * 72 / point_size,
                                  font = if (identical(unname(style["font-weight"]), "bold")) 2L else 1L,
                                  col = svg_colour(style["fill"]), xpd = NA))
        }
    })
}

draw_svg <- function(svg) {
    size <- as.double(svg_attributes(regmatches(svg, regexpr("<svg [^>]*>", svg)))[c("width", "height")])
    old <- graphics::par(mar = c(0, 0, 0, 0), xaxs = "i", yaxs = "i")
    on.exit(graphics::par(old))
    graphics::plot.new()
    graphics::plot.window(xlim = c(0, size[1]), ylim = c(size[2], 0), asp = 1)
    inches <- graphics::par("pin")[1] / diff(graphics::par("usr")[1:2])
    drawing <- list(rect = graphics::rect, segments = graphics::segments, text = graphics::text)
    for (element in picture_elements(svg, inches, graphics::par("ps")))
        do.call(drawing[[element$draw]], element$arguments)
}
